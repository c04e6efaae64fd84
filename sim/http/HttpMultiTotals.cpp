#include "sim/http/HttpMultiTotals.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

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

// Whether only the server holds the flow: its client went or started another.
bool Gone(const ServedFlow& served) { return served.flow.use_count() == 1; }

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
        // One that went is read far ahead at once, so that it can be folded.
        settling = served.countedUnchanging || Gone(served);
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

void Begin(TotalProgress& progress, long long atNs)
{
    progress = TotalProgress{};
    progress.atNs = atNs;
}

// What `served` counted at the server, as `counters` tell it.
FlowTotals AtServer(SimState& state, const ServedFlow& served, const FlowCounters& counters)
{
    return FlowTotalsOf(*served.flow, counters, false, static_cast<long long>(HttpRequestHead(*served.flow).size()),
                        state.traffic().linkHistory());
}

void AddFlow(FlowTotals& sum, const FlowTotals& flow)
{
    AddFlowEnd(sum.rx, flow.rx);
    AddFlowEnd(sum.tx, flow.tx);
    sum.counters += flow.counters;
    AddFlowRoundTrips(sum, flow);
}

} // namespace

MultiCounters ClientTotalAt(SimState& state, const HttpMultiClientObject& client, long long atNs, TurnBudget& turn,
                            TotalProgress& progress)
{
    if (progress.atNs != atNs) {
        Begin(progress, atNs);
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
    const FoldedFlows& folded = server.folded;
    if (progress.atNs != atNs) {
        Begin(progress, atNs);
        progress.flowsBefore = server.flowsServed;
        progress.foldings = folded.foldings;
    } else if (!progress.total && progress.foldings != folded.foldings) {
        // Some of the flows added so far were folded since: again from the start.
        const std::uint64_t flowsBefore = progress.flowsBefore;
        Begin(progress, atNs);
        progress.flowsBefore = flowsBefore;
        progress.foldings = folded.foldings;
    }
    // Every folded flow began after the server's making.
    if (!progress.total && !progress.foldedAdded && folded.count > 0 && atNs >= server.createdNs) {
        if (atNs < folded.fromNs) {
            throw std::logic_error("A multi-session server's total at " + std::to_string(atNs) +
                                   " ns counts flows folded as they stand from " + std::to_string(folded.fromNs) +
                                   " ns");
        }
        turn.prepare(kSettledFlowUnits);
        AddFlow(progress.sum, folded.totals);
    }
    progress.foldedAdded = true;
    for (; !progress.total && progress.next < server.flows.size(); ++progress.next) {
        ServedFlow& served = server.flows[progress.next];
        if (served.serial >= progress.flowsBefore) {
            break;
        }
        if (served.flow->beginNs() > atNs) {
            continue;
        }
        const std::optional<FlowCounters> towards = CountedTowards(state, server, served, atNs, turn);
        if (towards) {
            AddFlow(progress.sum, AtServer(state, served, *towards));
        }
    }
    if (!progress.total) {
        progress.total = CountersOf(progress.sum, !server.runningAt(atNs), true, atNs, server.samplingIntervalNs);
    }
    return *progress.total;
}

bool SettleGoneFlow(SimState& state, const HttpMultiServerObject& server, ServedFlow& served, long long atNs,
                    TurnBudget& turn)
{
    const auto stands = [&served, atNs] { return served.settledFromNs && *served.settledFromNs <= atNs; };
    if (!stands() && Gone(served) && Unchanging(*served.flow, atNs)) {
        CountedTowards(state, server, served, atNs, turn);
    }
    return stands();
}

std::shared_ptr<void> HeldTotalMoments::hold(long long atNs)
{
    const auto held = moments_->insert(atNs);
    return std::shared_ptr<void>(nullptr, [moments = std::weak_ptr<std::multiset<long long>>(moments_), held](void*) {
        if (const auto kept = moments.lock()) {
            kept->erase(held);
        }
    });
}

std::optional<long long> HeldTotalMoments::earliest() const
{
    return moments_->empty() ? std::nullopt : std::optional<long long>(*moments_->begin());
}

void FoldGoneFlows(SimState& state, HttpMultiServerObject& server, long long floorNs)
{
    const long long floor = std::min(floorNs, state.family<HeldTotalMoments>().earliest().value_or(floorNs));
    FoldedFlows& folded = server.folded;
    const long long before = folded.count;
    std::erase_if(server.flows, [&](const ServedFlow& served) {
        if (!Gone(served) || !served.settled || !served.settledFromNs || *served.settledFromNs > floor) {
            return false;
        }
        AddFlow(folded.totals, AtServer(state, served, *served.settled));
        folded.fromNs = folded.count == 0 ? *served.settledFromNs : std::max(folded.fromNs, *served.settledFromNs);
        ++folded.count;
        return true;
    });
    if (folded.count != before) {
        ++folded.foldings;
    }
}

} // namespace sim
