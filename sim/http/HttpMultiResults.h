#pragma once

// The results of the multi-session HTTP clients and servers
// (communication/commands/HTTPMulti.h: "GetCumulativeSnapshot", "GetHistory"
// and their batched forms), from the flows' closed forms (sim/http/HttpFlow.h).
// A history read counts its flow totals and lists its samples within its
// run's TurnBudget and goes on in later turns of the server's loop
// (sim/ServeLater.h): a flow's total costs up to a few dozen descents of its
// loss trees, and a first read of a full buffer needs thousands of them. The
// samples are kept as wire bytes in the request's RequestKeep
// (sim/EncodedHistory.h), and the reply, once complete, is made of them in
// place and sent in a turn of its own.
//
// Threads: the server's loop thread only.

#include "sim/CommandTable.h"

namespace sim {

// What one flow's total at a moment costs, in TurnBudget units (listing one
// sample): on a flow of 2^31 - 1 sessions over a lossy link, the most cohorts
// a flow has, a total took what listing about thirty samples takes
// (bench/http_history_bench.cpp reads such a flow). A server's total costs
// this per flow it adds up.
inline constexpr long long kFlowTotalUnits = 32;
// Listing one sample: the unit itself.
inline constexpr long long kListedSampleUnits = 1;
// Putting one interval's two samples into the reply and compressing them as
// its frame is made: about what listing one sample takes.
inline constexpr long long kSentIntervalUnits = 1;

void RegisterHttpMultiResults(CommandTable& table);

} // namespace sim
