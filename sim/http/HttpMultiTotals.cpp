#include "sim/http/HttpMultiTotals.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "sim/SimState.h"
#include "sim/http/HttpTraffic.h"
#include "sim/tcp/TcpSessionCounters.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using MultiId = wire::HTTP::MultiClient::CounterId;

void PutEnd(MultiCounters& counters, const FlowEnd& end, bool rx)
{
    counters[rx ? MultiId::RxBytes : MultiId::TxBytes] = end.bytes;
    counters[rx ? MultiId::RxDuration : MultiId::TxDuration] = end.lastNs - end.firstNs;
    counters[rx ? MultiId::RxTimeFirst : MultiId::TxTimeFirst] = end.firstNs;
    counters[rx ? MultiId::RxTimeLast : MultiId::TxTimeLast] = end.lastNs;
    counters[rx ? MultiId::RxBytesTCP : MultiId::TxBytesTCP] = end.tcpBytes;
    counters[rx ? MultiId::RxSegmentsTCP : MultiId::TxSegmentsTCP] = end.segments;
    counters[rx ? MultiId::RxDurationTCP : MultiId::TxDurationTCP] = end.tcpLastNs - end.tcpFirstNs;
    counters[rx ? MultiId::RxTimeFirstTCP : MultiId::TxTimeFirstTCP] = end.tcpFirstNs;
    counters[rx ? MultiId::RxTimeLastTCP : MultiId::TxTimeLastTCP] = end.tcpLastNs;
}

MultiCounters CountersOf(const FlowTotals& totals, bool finished, bool serverSide, long long atNs, long long intervalNs)
{
    const FlowCounters& c = totals.counters;
    MultiCounters counters;
    counters[MultiId::Timestamp] = atNs;
    counters[MultiId::SnapshotInterval] = intervalNs;
    counters[MultiId::Finished] = finished ? 1 : 0;
    PutEnd(counters, totals.rx, true);
    PutEnd(counters, totals.tx, false);
    counters[MultiId::AverageRoundTripTime] = totals.roundTripNs;
    counters[MultiId::MinimumRoundTripTime] = totals.roundTrips.minimumNs;
    counters[MultiId::MaximumRoundTripTime] = totals.roundTrips.maximumNs;
    counters[MultiId::Retransmissions] = c.retransmissions;
    const bool refused = totals.refused && !serverSide;
    counters[MultiId::ConnectionAttemptsStarted] = c.connections;
    counters[MultiId::ConnectionAttemptsSucceeded] =
        traffic::Clamp(traffic::Wide(c.sessionsCompleted) + c.sessionsAborted + c.sessionsActive);
    counters[MultiId::ConnectionAttemptsAborted] = c.sessionsAborted;
    counters[MultiId::ConnectionAttemptsRefused] = refused ? c.sessionsFailed : 0;
    counters[MultiId::SessionsActive] = c.sessionsActive;
    counters[MultiId::SessionsFinished] = c.sessionsCompleted;
    counters[MultiId::SessionsAborted] = c.sessionsAborted;
    counters[MultiId::SessionsResetByPeer] = 0;
    for (int state = static_cast<int>(MultiId::State_Closed); state <= static_cast<int>(MultiId::State_TimeWait);
         ++state) {
        counters[static_cast<MultiId>(state)] = 0;
    }
    counters[MultiId::State_SynSent] = c.connecting;
    counters[MultiId::State_Established] = c.sessionsActive;
    counters[MultiId::ConnectionTableSize] = traffic::Clamp(traffic::Wide(c.sessionsActive) + c.connecting);
    return counters;
}

// Far ahead of any moment the clock reaches: what a flow counts there, once
// nothing can change it any more, is what it counts from its last segment on.
constexpr long long kFarAheadNs = std::numeric_limits<long long>::max() / 2;

// Whether nothing can change what `flow` counts any more, on lines shared up
// to `atNs` at least (sharing moments never go back): it ended (a stop or a
// server's stop changes it no more) and its slots hold no share of their lines
// from `atNs` on (no sharing paces them anew).
bool Unchanging(const HttpFlow& flow, long long atNs)
{
    const std::optional<long long> end = flow.endNs();
    if (!end || *end > atNs) {
        return false;
    }
    for (const HttpFlow::SlotShare& share : flow.slotShares()) {
        if (share.endNs > atNs) {
            return false;
        }
    }
    return true;
}

// What a flow's `counters` show at the server.
MultiCounters ShownAtServer(SimState& state, const HttpFlow& flow, const FlowCounters& counters)
{
    return CountersOf(FlowTotalsOf(flow, counters, false, static_cast<long long>(HttpRequestHead(flow).size()),
                                   state.traffic().linkHistory()),
                      false, true, 0, 0);
}

// What `served` counted at `server` by `atNs`, within `turn`; none where it
// never talked to it. Once nothing can change what it counts, the count far
// ahead is read once and kept (at the second such total, so that a flow
// counted only once costs no more); a moment that counts the same is one from
// which on nothing more happens (every count only grows, and a time moves
// only with a count), so that a later total takes the kept count.
std::optional<FlowCounters> CountedTowards(SimState& state, const HttpMultiServerObject& server, ServedFlow& served,
                                           long long atNs, TurnBudget& turn)
{
    if (served.settledFromNs && atNs >= *served.settledFromNs && atNs <= kFarAheadNs) {
        turn.prepare(kSettledFlowUnits);
        return served.settled;
    }
    const HttpFlow& flow = *served.flow;
    bool settling = false;
    if (!served.settledRead && Unchanging(flow, atNs)) {
        settling = served.countedUnchanging;
        served.countedUnchanging = true;
    }
    turn.prepare(settling ? 2 * kFlowTotalUnits : kFlowTotalUnits);
    std::optional<FlowCounters> counted = flow.countersTowards(server.id(), atNs, FlowView::Server);
    if (settling) {
        served.settled = flow.countersTowards(server.id(), kFarAheadNs, FlowView::Server);
        served.settledRead = true;
    }
    if (counted && served.settled &&
        ShownAtServer(state, flow, *counted) == ShownAtServer(state, flow, *served.settled)) {
        served.settledFromNs = std::min(served.settledFromNs.value_or(atNs), atNs);
    }
    return counted;
}

void Begin(TotalProgress& progress, long long atNs, std::size_t flows)
{
    progress = TotalProgress{};
    progress.atNs = atNs;
    progress.flows = flows;
}

} // namespace

MultiCounters ClientTotalAt(SimState& state, const HttpMultiClientObject& client, long long atNs, TurnBudget& turn,
                            TotalProgress& progress)
{
    if (progress.atNs != atNs) {
        Begin(progress, atNs, 1);
    }
    if (progress.total) {
        return *progress.total;
    }
    turn.prepare(kFlowTotalUnits);
    FlowTotals totals;
    bool finished = false;
    if (client.flow) {
        const FlowState now = client.flow->stateAt(atNs);
        finished = now == FlowState::Finished || now == FlowState::Stopped;
        totals =
            FlowTotalsOf(*client.flow, client.flow->countersAt(atNs, FlowView::Client), true,
                         static_cast<long long>(HttpRequestHead(*client.flow).size()), state.traffic().linkHistory());
    }
    progress.total = CountersOf(totals, finished, false, atNs, client.samplingIntervalNs);
    return *progress.total;
}

MultiCounters ServerTotalAt(SimState& state, HttpMultiServerObject& server, long long atNs, TurnBudget& turn,
                            TotalProgress& progress)
{
    if (progress.atNs != atNs) {
        Begin(progress, atNs, server.flows.size());
    }
    for (; !progress.total && progress.next < progress.flows; ++progress.next) {
        ServedFlow& served = server.flows[progress.next];
        const HttpFlow& flow = *served.flow;
        if (flow.beginNs() > atNs) {
            continue;
        }
        const std::optional<FlowCounters> towards = CountedTowards(state, server, served, atNs, turn);
        if (!towards) {
            continue;
        }
        const FlowTotals one = FlowTotalsOf(flow, *towards, false, static_cast<long long>(HttpRequestHead(flow).size()),
                                            state.traffic().linkHistory());
        AddFlowEnd(progress.sum.rx, one.rx);
        AddFlowEnd(progress.sum.tx, one.tx);
        progress.sum.counters += one.counters;
        AddFlowRoundTrips(progress.sum, one);
    }
    if (!progress.total) {
        progress.total = CountersOf(progress.sum, !server.runningAt(atNs), true, atNs, server.samplingIntervalNs);
    }
    return *progress.total;
}

} // namespace sim
