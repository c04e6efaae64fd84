#include "sim/http/HttpMultiTotals.h"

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
                         static_cast<long long>(HttpRequestHead(*client.flow).size()), state.traffic().settings().link);
    }
    progress.total = CountersOf(totals, finished, false, atNs, client.samplingIntervalNs);
    return *progress.total;
}

MultiCounters ServerTotalAt(SimState& state, const HttpMultiServerObject& server, long long atNs, TurnBudget& turn,
                            TotalProgress& progress)
{
    if (progress.atNs != atNs) {
        Begin(progress, atNs, server.flows.size());
    }
    for (; !progress.total && progress.next < progress.flows; ++progress.next) {
        const HttpFlow& flow = *server.flows[progress.next];
        if (flow.beginNs() > atNs) {
            continue;
        }
        turn.prepare(kFlowTotalUnits);
        const std::optional<FlowCounters> towards = flow.countersTowards(server.id(), atNs, FlowView::Server);
        if (!towards) {
            continue;
        }
        const FlowTotals one = FlowTotalsOf(flow, *towards, false, static_cast<long long>(HttpRequestHead(flow).size()),
                                            state.traffic().settings().link);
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
