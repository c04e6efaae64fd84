#pragma once

// The results of the multi-session HTTP clients and servers
// (communication/commands/HTTPMulti.h: "GetCumulativeSnapshot", "GetHistory"
// and their batched forms), from the flows' closed forms (sim/http/HttpFlow.h).
// A history read counts its flow totals within its run's TurnBudget and goes
// on in later turns of the server's loop (sim/ServeLater.h): a flow's total
// costs up to a few dozen descents of its loss trees, and a first read of a
// full buffer needs thousands of them; a reply that lists many intervals is
// built in a turn of its own.
//
// Threads: the server's loop thread only.

#include "sim/CommandTable.h"

namespace sim {

// What one flow's total at a moment costs, in TurnBudget units (listing one
// interval of a reply): on a flow of 2^31 - 1 sessions over a lossy link, the
// most cohorts a flow has, a total took what listing about twenty intervals
// takes (bench/http_history_bench.cpp reads such a flow). A server's total
// costs this per flow it adds up.
inline constexpr long long kFlowTotalUnits = 32;

void RegisterHttpMultiResults(CommandTable& table);

} // namespace sim
