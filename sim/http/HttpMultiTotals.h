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
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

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
    // A server's: the flows it counts, those that had reached the server when
    // the total began (ServedFlow::serial below this), the next of them to
    // add, whether the folded ones were added, and the foldings it saw.
    std::uint64_t flowsBefore = 0;
    std::size_t next = 0;
    bool foldedAdded = false;
    std::uint64_t foldings = 0;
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
// call then gives, whatever happened between the calls (flows folded
// meanwhile are added up again as folded); a flow in which nothing more
// happens is counted once more to find that out (at once for a flow that
// went), and is then kept with the server, so that totals from then on take
// it as it is (kSettledFlowUnits). A server's total before its folded flows
// count as they are is refused (std::logic_error): FoldGoneFlows folds none
// that a later read may count otherwise.
MultiCounters ClientTotalAt(SimState& state, const HttpMultiClientObject& client, long long atNs, TurnBudget& turn,
                            TotalProgress& progress);
MultiCounters ServerTotalAt(SimState& state, HttpMultiServerObject& server, long long atNs, TurnBudget& turn,
                            TotalProgress& progress);

// The moments that reads of multi-session servers' totals still to come may
// count at, besides the present and what a server's history keeps to
// (FoldGoneFlows): a snapshot's moment, from its request's first run until it
// answered; the oldest boundary a history listing may read, until it is
// listed. A family state of SimState.
class HeldTotalMoments {
public:
    HeldTotalMoments() : moments_(std::make_shared<std::multiset<long long>>()) {}

    // Holds `atNs` for as long as the returned handle lives (it may outlive
    // the state).
    std::shared_ptr<void> hold(long long atNs);
    // The earliest moment held; none when nothing is.
    std::optional<long long> earliest() const;

private:
    std::shared_ptr<std::multiset<long long>> moments_;
};

// What a read keeps in its RequestKeep: its hold on a moment, while it has one.
struct HeldTotalMoment {
    std::shared_ptr<void> held;
};

// Lets go of the flows that went (only the server holds them now) and whose
// count at the server nothing can change from a moment on, that moment no
// later than `floorNs` and the moments held (HeldTotalMoments): their counts
// join FoldedFlows, which every total from then on adds as one. `floorNs` is
// the earliest moment a later read may count at, the server's history
// included; so a read that counts many flows that went leaves the next one
// none of them to count, and the server keeps nothing of them but the sum.
void FoldGoneFlows(SimState& state, HttpMultiServerObject& server, long long floorNs);

// Counts `served`, a flow that went, at `atNs` (within `turn`, as a total
// does, ServeLater where it cannot afford it) and far ahead, where nothing can
// change its count from `atNs` on any more; whether its count stands from
// `atNs` on, so that FoldGoneFlows may let go of it.
bool SettleGoneFlow(SimState& state, const HttpMultiServerObject& server, ServedFlow& served, long long atNs,
                    TurnBudget& turn);

} // namespace sim
