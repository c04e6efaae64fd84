/*
 * Works out what a multi-session flow has done by a given moment from formulas over its cohorts,
 * without stepping through events. The constructor lays out a first phase, and a rebase marks that
 * phase's server as stopped and appends another with the limits that are left. Reads go from
 * countersAt to the phases begun so far, each cut off at the closing times closesOf derives from
 * the flow's end. That end is the earlier of the natural end and a stop. The natural end is
 * cached, so whatever changes the last phase or a pace has to reset the cache.
 */
#include "sim/http/HttpFlow.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "sim/http/HttpFlowCohortCounters.h"
#include "sim/http/HttpFlowPacing.h"

namespace sim {

using traffic::Clamp;
using traffic::Wide;

// A negative initial wait counts as none, and the retry time is at least 1 ns. The beginning is
// clamped because start and wait together may exceed the range.
HttpFlow::HttpFlow(long long startNs, const FlowSettings& settings, const TcpPathPlan& plan, bool download,
                   long long retryNs)
    : settings_(settings),
      download_(download),
      retryNs_(std::max(1LL, retryNs)),
      beginNs_(Clamp(Wide(startNs) + std::max(0LL, settings.initialWaitNs))),
      requestHeadBytes_(FlowRequestHeadBytes(settings)),
      answerHeadBytes_(FlowAnswerHeadBytes(settings))
{
    Phase first;
    first.startNs = beginNs_;
    first.plan = plan;
    // -1 stands for no limit, which leaves 0 free to mean a limit that is used up, as it can be in
    // a phase made by rebase.
    first.connectionsLeft = settings.connectionLimit > 0 ? settings.connectionLimit : -1;
    first.bytesLeft = settings.totalSize > 0 ? settings.totalSize : -1;
    layOut(first);
    phases_.push_back(first);
}

// Reads the phase's start, plan and connections left, so these must be set first. It may run again
// on the same phase when a rebase comes before the flow begins, hence the cleared groups.
void HttpFlow::layOut(Phase& phase) const
{
    phase.cohorts = FlowCohorts(settings_, phase.startNs, phase.plan, phase.connectionsLeft);
    phase.groups.clear();
    const TcpPathPlan& plan = phase.plan;
    const long long requestWire = FlowHeadWire(plan, requestHeadBytes_);
    const long long answerWire = FlowHeadWire(plan, answerHeadBytes_);
    phase.shape = FlowSessionShapeOf(settings_, plan, requestWire + answerWire);
    // Without a connection the groups stay empty, so readers must test the outcome before they
    // index them.
    if (plan.outcome != PathOutcome::Connected) {
        return;
    }
    const FlowSessionShape& shape = phase.shape;
    // Entries are indexed by group number, and the last cohort has the highest: if it is in group
    // 3, four entries are made, however many cohorts share a group.
    for (long long group = 0; group <= phase.cohorts.back().group; ++group) {
        FlowGroupPace pace;
        pace.stream = FlowSlotStream(plan.stream, group);
        if (shape.kind == FlowSessionKind::Size) {
            pace.stream.layout = WireLayout::Sessions(plan.wireBytes, plan.segmentBytes, settings_.sessionSize);
            pace.firstSessionLost = pace.stream.lostAmong(shape.segments);
        }
        pace.firstLost = pace.stream.lostAmong(1);
        pace.heads = SessionHeads(requestWire, answerWire, plan.wireBytes, plan.stream.paceNs,
                                  shape.kind == FlowSessionKind::Duration ? shape.durationNs : 0, plan.oneWayNs);
        phase.groups.push_back(pace);
    }
}

// Gives the moments at which each end closes the phase's sessions, and whether they are aborted or
// cut short. Without a server stop or an end, no closing time is set.
FlowCloses HttpFlow::closesOf(std::size_t index) const
{
    FlowCloses closes;
    const std::optional<long long> end = endNs();
    const Phase& phase = phases_[index];
    if (phase.serverStopNs) {
        // The server closes at once; the client each session as the reset reaches it.
        closes.serverNs = *phase.serverStopNs;
        closes.clientNs = Clamp(Wide(*phase.serverStopNs) + phase.plan.oneWayNs);
        closes.beginsUntilNs = *phase.serverStopNs;
        // The flow can end while the reset is still on its way. With a stop at 100 and a one-way
        // trip of 20 the client closes at 120, but at 110 if the flow ends then.
        if (end) {
            closes.clientNs = std::min(*closes.clientNs, *end);
            closes.beginsUntilNs = std::min(*closes.beginsUntilNs, *end);
        }
        closes.aborts = true;
        closes.reset = true;
        return closes;
    }
    if (end) {
        // The client closes at the end; the server as the client's FIN reaches it.
        closes.clientNs = *end;
        closes.serverNs = Clamp(Wide(*end) + phase.plan.oneWayNs);
        closes.beginsUntilNs = *end;
        closes.aborts = stateAt(*end) == FlowState::Stopped;
        // Sessions are cut only when the total itself ended the flow; a stop that came earlier
        // leaves the two moments unequal.
        const End natural = naturalEnd();
        closes.cut = natural.byTotal && natural.ns == end;
    }
    return closes;
}

// Sums the cohorts, one slot's counts times its slots. Over a connected path the cohort counters
// do the work; otherwise the attempts are counted here from the length of one retry cycle.
FlowCounters HttpFlow::phaseCounters(std::size_t index, long long nowNs, FlowView view) const
{
    FlowCounters total;
    const Phase& phase = phases_[index];
    const FlowCloses closes = closesOf(index);
    const TcpPathPlan& plan = phase.plan;
    const FlowSessionShape& shape = phase.shape;
    // The client's time stands still once it has closed, so no attempt begins after that.
    const long long clientAt = closes.clientNs ? std::min(nowNs, *closes.clientNs) : nowNs;
    const bool closed = closes.clientNs && nowNs >= *closes.clientNs;
    for (const FlowCohort& cohort : phase.cohorts) {
        if (plan.outcome == PathOutcome::Connected) {
            const FlowCohortPlan in{settings_, plan, shape, phase.groups[static_cast<std::size_t>(cohort.group)],
                                    download_};
            if (&cohort == &phase.cohorts.front()) {
                total = FlowCohortCountersAt(cohort, in, closes, nowNs, view);
            } else {
                total += FlowCohortCountersAt(cohort, in, closes, nowNs, view);
            }
            continue;
        }
        const long long start = cohort.startNs;
        if (clientAt < start) {
            continue;
        }
        // Each slot of the cohort tries again and again: one SYN an attempt.
        const Wide elapsed = Wide(clientAt) - start;
        // A refused attempt takes a round trip and then the retry wait; an unanswered one its
        // whole timeout. With a trip of 10 and a retry of 100 the cycle is 120: after 250, 250 /
        // 120 + 1 = 3 attempts have begun.
        const Wide cycle =
            plan.outcome == PathOutcome::Refused ? Wide(2 * plan.oneWayNs) + retryNs_ : Wide(plan.failAfterNs);
        // Cohorts start after the address resolution, so its time is taken out of the failure
        // time.
        const long long failAfter = plan.failAfterNs - plan.resolveNs;
        // Keeps the divisions below from dividing by zero.
        const Wide safeCycle = std::max<Wide>(1, cycle);
        FlowCounters one;
        one.connections = Clamp(std::min<Wide>(cohort.cap, elapsed / safeCycle + 1));
        // Continuing the example with a failure after 20: (250 - 20) / 120 + 1 = 2 have failed,
        // and the third is still connecting.
        one.sessionsFailed =
            elapsed < failAfter ? 0 : Clamp(std::min<Wide>(cohort.cap, (elapsed - failAfter) / safeCycle + 1));
        one.connecting = one.connections - one.sessionsFailed;
        // An attempt still open as the client closes can no longer succeed and counts as failed.
        if (closed) {
            one.sessionsFailed += one.connecting;
            one.connecting = 0;
        }
        one.clientSent = {one.connections, one.connections, start,
                          Clamp(Wide(start) + Wide(one.connections - 1) * safeCycle)};
        total += one.scaled(cohort.slots);
    }
    if (plan.outcome == PathOutcome::Connected) {
        total.serverUntilNs = closes.serverNs ? std::min(nowNs, *closes.serverNs) : nowNs;
    }
    if (phase.bytesLeft >= 0) {
        // The last sessions are cut short at the total: the segment that
        // reaches it carries what is left of it, at both ends.
        total.bytes = std::min(total.bytes, phase.bytesLeft);
        total.sentBytes = std::min(total.sentBytes, phase.bytesLeft);
    }
    return total;
}

// Used by phaseEnd to search for the moment the total arrives, so it leaves the closing times out:
// closesOf asks for the flow's end, which would lead back here without end.
long long HttpFlow::phaseBytes(const Phase& phase, long long nowNs) const
{
    const TcpPathPlan& plan = phase.plan;
    const FlowSessionShape& shape = phase.shape;
    Wide bytes = 0;
    for (const FlowCohort& cohort : phase.cohorts) {
        if (nowNs < cohort.startNs) {
            continue;
        }
        const FlowSlot slot(shape, phase.groups[static_cast<std::size_t>(cohort.group)], plan.oneWayNs);
        const FlowSlotProgress progress = slot.at(Wide(nowNs) - cohort.startNs, cohort.cap);
        bytes += Wide(FlowBodyBytes(shape, settings_, plan.segmentBytes, progress.carried.uses)) * cohort.slots;
        // Slots take turns, so some may already have carried the segment the others still wait
        // for. Ten slots with two segments of 1000 bytes each and three copies of the third give
        // 23000. The difference of two body sizes gives that segment's own bytes, also where it is
        // a short one.
        const FlowSlot::Copies copies = slot.bodyCopies(progress, cohort.cap, cohort.slots);
        if (copies.count > 0) {
            bytes += Wide(copies.count) * (FlowBodyBytes(shape, settings_, plan.segmentBytes, copies.segment) -
                                           FlowBodyBytes(shape, settings_, plan.segmentBytes, copies.segment - 1));
        }
    }
    return Clamp(bytes);
}

// Looks at the first phase only, as repace does.
std::vector<HttpFlow::SlotShare> HttpFlow::slotShares() const
{
    const Phase& phase = phases_.front();
    if (phase.plan.outcome != PathOutcome::Connected) {
        return {};
    }
    // Until the bodies' sender stops sending.
    const FlowCloses closes = closesOf(0);
    // In a download the server sends the bodies and goes on until the client's FIN reaches it; in
    // an upload the sender is the client, which closes at the end itself.
    const std::optional<long long> senderCloses = download_ ? closes.serverNs : closes.clientNs;
    const long long until = senderCloses.value_or(kFlowUnlimited);
    const FlowSessionShape& shape = phase.shape;
    std::vector<SlotShare> shares;
    for (const FlowCohort& cohort : phase.cohorts) {
        long long last = until;
        // Sessions count from 0, so the start of session number cap is the end of the last one
        // allowed. An unlimited session has no such end.
        if (phase.connectionsLeft >= 0 && shape.kind != FlowSessionKind::Unlimited) {
            // Its last session's end.
            const FlowSlot slot(shape, phase.groups[static_cast<std::size_t>(cohort.group)], phase.plan.oneWayNs);
            last = Clamp(std::min<Wide>(last, Wide(cohort.startNs) + slot.sessionStart(cohort.cap)));
        }
        shares.push_back({cohort.group, cohort.slots, cohort.startNs, last});
    }
    return shares;
}

// The group must be one the phase has, as slotShares reports them: it is used as an index, and the
// cohort found for it is read without a test.
bool HttpFlow::repace(long long group, long long atNs, long long paceNs)
{
    Phase& phase = phases_.front();
    if (phase.plan.outcome != PathOutcome::Connected) {
        return false;
    }
    paceNs = std::max(1LL, paceNs);
    FlowGroupPace& pace = phase.groups[static_cast<std::size_t>(group)];
    // An unchanged pace leaves the cached end in place, which saves searching for it again.
    if (pace.stream.currentPaceNs() == paceNs) {
        return false;
    }
    // The group's cohorts differ only in how many sessions they run: the
    // first, which runs more, has gone at least as far.
    const auto first = std::lower_bound(phase.cohorts.begin(), phase.cohorts.end(), group,
                                        [](const FlowCohort& cohort, long long value) { return cohort.group < value; });
    RepaceFlowGroup(pace, phase.shape, phase.plan.oneWayNs, *first, atNs, paceNs);
    // The pace decides when sessions end and when the total arrives.
    naturalEnd_.reset();
    return true;
}

// Takes the earliest of the limits that apply to this phase alone; the flow's total duration is
// added in naturalEnd.
HttpFlow::End HttpFlow::phaseEnd(const Phase& phase) const
{
    End end;
    // A tie with another limit counts as the total's: it arrived then.
    const auto earliest = [&end](long long candidate, bool byTotal) {
        if (!end.ns || candidate < *end.ns || (candidate == *end.ns && byTotal)) {
            end = {candidate, byTotal};
        }
    };
    const TcpPathPlan& plan = phase.plan;
    const FlowSessionShape& shape = phase.shape;
    // A used-up connection limit ends the phase only if its sessions end by themselves. Failed
    // attempts do so whatever the kind of session.
    if (phase.connectionsLeft >= 0 &&
        (plan.outcome != PathOutcome::Connected || shape.kind != FlowSessionKind::Unlimited)) {
        // The last session of the busiest slot.
        Wide last = phase.startNs;
        for (const FlowCohort& cohort : phase.cohorts) {
            const long long cap = cohort.cap;
            const long long start = cohort.startNs;
            Wide slotEnd = 0;
            if (plan.outcome != PathOutcome::Connected) {
                const Wide cycle =
                    plan.outcome == PathOutcome::Refused ? Wide(2 * plan.oneWayNs) + retryNs_ : Wide(plan.failAfterNs);
                // The last attempt begins cap - 1 cycles in and then has to fail: three attempts
                // with a cycle of 120 and a failure after 20 end at 260.
                slotEnd = Wide(start) + Wide(cap - 1) * std::max<Wide>(1, cycle) + (plan.failAfterNs - plan.resolveNs);
            } else {
                const FlowGroupPace& pace = phase.groups[static_cast<std::size_t>(cohort.group)];
                slotEnd = Wide(start) + FlowSlot(shape, pace, plan.oneWayNs).sessionStart(cap);
            }
            last = std::max(last, slotEnd);
        }
        earliest(Clamp(last), false);
    }
    if (phase.bytesLeft > 0 && plan.outcome == PathOutcome::Connected) {
        // The first moment the phase has carried what is left: doubling, then halving.
        long long step = 1'000'000;
        long long high = phase.startNs;
        while (phaseBytes(phase, high) < phase.bytesLeft) {
            // The bytes still fall short at this moment, so the connection limit ends the phase
            // first and the search can stop.
            if (end.ns && high >= *end.ns) {
                return end;
            }
            high = Clamp(Wide(phase.startNs) + step);
            // Bounds the doubling, so that a total that is never reached ends the search and the
            // step cannot overflow.
            if (step > kFlowUnlimited / 4) {
                return end;
            }
            step *= 2;
        }
        long long low = phase.startNs;
        // The bytes never shrink with time, and high has already reached the total. If it arrives
        // 3 ms in, the doubling tries 0, 1, 2 and 4 ms, and the halving then narrows down to the
        // exact nanosecond.
        while (low < high) {
            const long long middle = low + (high - low) / 2;
            if (phaseBytes(phase, middle) >= phase.bytesLeft) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        earliest(high, true);
    } else if (phase.bytesLeft == 0) {
        // Nothing is left to carry, so the phase ends as it starts.
        earliest(phase.startNs, true);
    }
    return end;
}

HttpFlow::End HttpFlow::naturalEnd() const
{
    if (!naturalEnd_) {
        End end = phaseEnd(phases_.back());
        if (settings_.totalDurationNs > 0) {
            // Counted from the flow's beginning and not from the phase's, so a rebase does not
            // prolong the flow.
            const long long limit = Clamp(Wide(beginNs_) + settings_.totalDurationNs);
            // On a tie the phase's own end stays, and with it the mark that the total arrived.
            if (!end.ns || limit < *end.ns) {
                end = {limit, false};
            }
        }
        naturalEnd_ = end;
    }
    return *naturalEnd_;
}

std::optional<long long> HttpFlow::endNs() const
{
    std::optional<long long> end = naturalEnd().ns;
    if (stopNs_) {
        end = end ? std::min(*end, *stopNs_) : *stopNs_;
    }
    return end;
}

FlowState HttpFlow::stateAt(long long nowNs) const
{
    const std::optional<long long> end = endNs();
    if (end && nowNs >= *end) {
        const std::optional<long long> natural = naturalEnd().ns;
        // A stop at or after the natural end changes nothing: the flow still counts as finished.
        return natural && *natural <= *end ? FlowState::Finished : FlowState::Stopped;
    }
    return nowNs < beginNs_ ? FlowState::Scheduled : FlowState::Running;
}

FlowCounters HttpFlow::countersAt(long long nowNs, FlowView view) const
{
    FlowCounters counters;
    if (nowNs < beginNs_) {
        return counters;
    }
    const std::optional<long long> end = endNs();
    // Decides only which phases have begun. The counters get the unclipped time, because the
    // server goes on until the client's FIN arrives, after the flow's end.
    const long long until = end ? std::min(nowNs, *end) : nowNs;
    if (phases_.size() == 1 && phases_.front().startNs <= until) {
        return phaseCounters(0, nowNs, view);
    }
    for (std::size_t index = 0; index < phases_.size(); ++index) {
        if (phases_[index].startNs <= until) {
            counters += phaseCounters(index, nowNs, view);
        }
    }
    return counters;
}

void HttpFlow::stop(long long nowNs)
{
    const std::optional<long long> end = endNs();
    // The end includes an earlier stop, so a later second one has no effect. The cached natural
    // end stays valid, as stops are kept apart from it.
    if (!end || nowNs < *end) {
        stopNs_ = nowNs;
    }
}

void HttpFlow::rebase(long long nowNs, const TcpPathPlan& plan)
{
    const std::optional<long long> end = endNs();
    if ((end && nowNs >= *end) || nowNs < beginNs_) {
        // No session has run yet, so the new plan simply replaces the old one and the limits stay
        // whole. A flow that has ended is left as it is.
        if (nowNs < beginNs_) {
            phases_.back().plan = plan;
            layOut(phases_.back());
            naturalEnd_.reset();
        }
        return;
    }
    Phase& stopped = phases_.back();
    // Must be set before the counters are read below, since closesOf takes the phase's closing
    // times from it.
    stopped.serverStopNs = nowNs;
    // The client learns of it as the resets reach it, and goes on from then
    // with what is left: what the sessions begun until the stop carried,
    // whatever the paces after it.
    Phase next;
    next.startNs = Clamp(Wide(nowNs) + stopped.plan.oneWayNs);
    next.plan = plan;
    next.connectionsLeft = -1;
    next.bytesLeft = -1;
    // Only a flow that ends by a count is told what the phase before carried:
    // working that out costs as much as a read of its counters.
    if (settings_.connectionLimit > 0 || settings_.totalSize > 0) {
        // Read at the moment the client closes its sessions. With a limit of 10 and 6 connections
        // made by then, the next phase gets 4.
        const FlowCounters carried = phaseCounters(phases_.size() - 1, next.startNs, FlowView::Both);
        if (settings_.connectionLimit > 0) {
            next.connectionsLeft = std::max(0LL, settings_.connectionLimit - carried.connections);
        }
        if (settings_.totalSize > 0) {
            next.bytesLeft = std::max(0LL, settings_.totalSize - carried.bytes);
        }
    }
    layOut(next);
    // Appending may move the phases in memory, so the reference to the stopped one must not be
    // used from here on.
    phases_.push_back(next);
    naturalEnd_.reset();
}

// Tells a server the flow never had, which gives no value, from one whose phase has not begun,
// which gives zero counters. The first phase with that listener answers.
std::optional<FlowCounters> HttpFlow::countersTowards(const Korbalux::RPC::RemoteId& listener, long long nowNs,
                                                      FlowView view) const
{
    for (std::size_t index = 0; index < phases_.size(); ++index) {
        if (phases_[index].plan.listener == listener) {
            return nowNs < phases_[index].startNs ? FlowCounters{} : phaseCounters(index, nowNs, view);
        }
    }
    return std::nullopt;
}

} // namespace sim
