#pragma once

// The results of the multi-session HTTP clients and servers
// (communication/commands/HTTPMulti.h: "GetCumulativeSnapshot", "GetHistory"
// and their batched forms), from the flows' closed forms (sim/http/HttpFlow.h).
// A read counts its flow totals and lists its samples within its run's
// TurnBudget and goes on in later turns of the server's loop
// (sim/ServeLater.h): a flow's total costs up to a few dozen descents of its
// loss trees (sim/http/HttpMultiTotals.h), a server's total one such per flow
// that reached it, and a first history read of a full buffer needs thousands
// of them. A server's total is added up over as many runs as its flows take,
// each run going on from the flow the one before stopped at; a history's
// samples are kept as wire bytes in the request's RequestKeep
// (sim/EncodedHistory.h), and the reply, once complete, is made of them in
// place and sent in a turn of its own. Whatever the runs, a read answers what
// one read at the moment of its first run would.
//
// Threads: the server's loop thread only.

#include "sim/CommandTable.h"
#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"

namespace sim {

// Listing one sample: the unit itself.
inline constexpr long long kListedSampleUnits = 1;
// Putting one interval's two samples into the reply and compressing them as
// its frame is made: about what listing one sample takes.
inline constexpr long long kSentIntervalUnits = 1;

void RegisterHttpMultiResults(CommandTable& table);

// The earliest moment a later read of `server`'s history may count the
// server's totals at, its sampling settings staying as they are: the oldest
// boundary of its buffer at `nowNs` (ns) that the sampling does not hold.
long long ServerHistoryNeedsFromNs(SimState& state, const HttpMultiServerObject& server, long long nowNs);

} // namespace sim
