#pragma once

// The results of the multi-session HTTP clients and servers
// (communication/commands/HTTPMulti.h: "GetCumulativeSnapshot", "GetHistory"
// and their batched forms), from the flows' closed forms (sim/http/HttpFlow.h).
// A history read counts at most kFlowTotalsPerTurn flow totals in one turn
// of the server's loop and goes on in later turns (sim/ServeLater.h): a flow's
// total costs up to a few dozen descents of its loss trees, and a first read
// of a full buffer needs thousands of them.
//
// Threads: the server's loop thread only.

#include "sim/CommandTable.h"

namespace sim {

// Per turn, shared among the flows a total counts (a server's add them all).
inline constexpr long long kFlowTotalsPerTurn = 32;

void RegisterHttpMultiResults(CommandTable& table);

} // namespace sim
