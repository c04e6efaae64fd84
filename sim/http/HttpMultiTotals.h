#pragma once

// What a multi-session HTTP client's flow counted by a moment, and what every
// flow that talked to a multi-session server counted there, as the wire's
// counters carry them (communication/commands/HTTPMulti.h): the server's
// receive side is the client's send side and the other way round, each end
// counting what left it and what reached it while it was open
// (sim/http/HttpFlow.h), so the two agree byte for byte once nothing is on
// its way. What each end counts, HTTP and TCP, one direction at a time, and
// when: sim/http/HttpFlowEnds.h. Round-trip times are the path's, as a single
// request's (sim/tcp/TcpSessionCounters.h), once a handshake was done; the
// running sessions are the established connections, the attempts waiting for
// a refusal or a timeout in SYN-SENT and never established.
//
// A server counts every flow that talked to it (HttpMultiServerObject::flows):
// also once it stopped under the flow and the flow went on towards a refusing
// host, and once the flow's client went or started another flow, so that none
// of its counters ever goes back. It reports itself finished at the moments it
// was not running.
//
// Every total is one of the moment it counts, whenever it is taken: the
// lines' sharing must stand up to that moment (sim/http/HttpLineShares.h).
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <optional>

#include "communication/commands/HTTPMulti.h"
#include "sim/ServeLater.h"
#include "sim/http/HttpFlowEnds.h"
#include "sim/http/HttpObjects.h"

namespace sim {

class SimState;

using MultiCounters = Korbalux::Communication::HTTP::MultiClient::Counters;
using MultiCounterId = Korbalux::Communication::HTTP::MultiClient::CounterId;

// The counters that count (the others are times, durations, round trips and
// what runs at the moment): none ever goes back, and an interval's are the
// differences of its two totals.
inline constexpr MultiCounterId kMultiCounts[] = {MultiCounterId::RxBytes,
                                                  MultiCounterId::TxBytes,
                                                  MultiCounterId::RxBytesTCP,
                                                  MultiCounterId::TxBytesTCP,
                                                  MultiCounterId::RxSegmentsTCP,
                                                  MultiCounterId::TxSegmentsTCP,
                                                  MultiCounterId::Retransmissions,
                                                  MultiCounterId::ConnectionAttemptsStarted,
                                                  MultiCounterId::ConnectionAttemptsSucceeded,
                                                  MultiCounterId::ConnectionAttemptsAborted,
                                                  MultiCounterId::ConnectionAttemptsRefused,
                                                  MultiCounterId::SessionsFinished,
                                                  MultiCounterId::SessionsAborted,
                                                  MultiCounterId::SessionsResetByPeer};

// What one flow's total at a moment costs, in TurnBudget units (listing one
// sample, sim/ServeLater.h): the dearest flows (lossy ones read at a moment
// within their run, or once their last sessions were cut short) took what
// listing about sixty samples takes, a flow of 2^31 - 1 sessions over a lossy
// link half of it (bench/http_history_bench.cpp reads such a flow), so that a
// turn adds up a handful of flows.
inline constexpr long long kFlowTotalUnits = 64;
// Adding up what a flow counted at a server once nothing more happens in it,
// kept from an earlier total.
inline constexpr long long kSettledFlowUnits = 1;

// A total over the runs of a request (sim/ServeLater.h), kept in its
// RequestKeep for the next run: the flows added so far, then the total.
struct TotalProgress {
    // The moment it counts; none before it began.
    std::optional<long long> atNs;
    // The flows it counts (a server's: those it had when the total began),
    // and the next of them to add.
    std::size_t flows = 0;
    std::size_t next = 0;
    FlowTotals sum;
    // Once complete.
    std::optional<MultiCounters> total;
};

// The counters at `atNs` (ns) of a client (its latest flow's, zero before one)
// or a server, the flows added within `turn` at kFlowTotalUnits each (the
// first of a run whatever the budget): where the turn cannot afford the next
// flow, `progress` keeps the flows added and ServeLater is thrown, and the next
// call for the same moment goes on from there (a complete total is answered
// again from `progress`); a call for another moment begins anew. A server's
// flows are those it had at the first call, so that its total is what one
// call then gives, whatever happened between the calls; a flow in which
// nothing more happens is counted once more to find that out, and is then
// kept with the server, so that totals from then on take it as it is
// (kSettledFlowUnits).
MultiCounters ClientTotalAt(SimState& state, const HttpMultiClientObject& client, long long atNs, TurnBudget& turn,
                            TotalProgress& progress);
MultiCounters ServerTotalAt(SimState& state, HttpMultiServerObject& server, long long atNs, TurnBudget& turn,
                            TotalProgress& progress);

} // namespace sim
