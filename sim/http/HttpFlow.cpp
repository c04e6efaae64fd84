#include "sim/http/HttpFlow.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace sim {

using traffic::Clamp;
using traffic::Wide;

namespace {

constexpr long long kUnlimited = std::numeric_limits<long long>::max();
// The waves a flow counts one by one before it groups them (see HttpFlow.h).
constexpr long long kExactWaves = 16;

enum class SessionKind { Size, Duration, Unlimited };

} // namespace

FlowCounters& FlowCounters::operator+=(const FlowCounters& other)
{
    // Held at the int64 bounds: a flow may claim more than a count can hold.
    const auto add = [](long long& into, long long more) { into = Clamp(Wide(into) + more); };
    add(connections, other.connections);
    add(sessionsCompleted, other.sessionsCompleted);
    add(sessionsFailed, other.sessionsFailed);
    add(sessionsAborted, other.sessionsAborted);
    add(sessionsActive, other.sessionsActive);
    add(connecting, other.connecting);
    add(bytes, other.bytes);
    add(dataSegments, other.dataSegments);
    add(retransmissions, other.retransmissions);
    roundTripNs = std::max(roundTripNs, other.roundTripNs);
    add(requestsSent, other.requestsSent);
    add(requestsReceived, other.requestsReceived);
    add(answersReceived, other.answersReceived);
    // The earliest of the times that are there (0: none).
    const auto earliest = [](long long& into, long long other) {
        into = into == 0 ? other : (other == 0 ? into : std::min(into, other));
    };
    earliest(firstRequestSentNs, other.firstRequestSentNs);
    earliest(firstRequestReceivedNs, other.firstRequestReceivedNs);
    earliest(firstAnswerReceivedNs, other.firstAnswerReceivedNs);
    lastRequestSentNs = std::max(lastRequestSentNs, other.lastRequestSentNs);
    lastRequestReceivedNs = std::max(lastRequestReceivedNs, other.lastRequestReceivedNs);
    lastAnswerReceivedNs = std::max(lastAnswerReceivedNs, other.lastAnswerReceivedNs);
    return *this;
}

HttpFlow::HttpFlow(long long startNs, const FlowSettings& settings, const TcpPathPlan& plan, bool download,
                   long long retryNs)
    : settings_(settings),
      download_(download),
      retryNs_(std::max(1LL, retryNs)),
      beginNs_(Clamp(Wide(startNs) + std::max(0LL, settings.initialWaitNs)))
{
    Phase first;
    first.startNs = beginNs_;
    first.plan = plan;
    first.connectionsLeft = settings.connectionLimit > 0 ? settings.connectionLimit : -1;
    first.bytesLeft = settings.totalSize > 0 ? settings.totalSize : -1;
    phases_.push_back(first);
}

std::vector<HttpFlow::Cohort> HttpFlow::cohorts(const Phase& phase) const
{
    const long long slots = std::max<long long>(1, settings_.concurrency);
    const long long perWave = std::max<long long>(1, settings_.connectionAttempts);
    const long long waves = (slots + perWave - 1) / perWave;
    // Every slot's share of the connection limit: one more for the first `extra`.
    const bool limited = phase.connectionsLeft >= 0;
    const long long share = limited ? phase.connectionsLeft / slots : kUnlimited;
    const long long extra = limited ? phase.connectionsLeft % slots : 0;
    std::vector<Cohort> made;
    long long group = 0;
    for (long long firstWave = 0; firstWave < waves; ++group) {
        // The first waves one by one, then groups twice as long each time.
        const long long length = group < kExactWaves ? 1 : 1LL << std::min(62LL, group - kExactWaves);
        const long long endWave = std::min(waves, Clamp(Wide(firstWave) + length));
        const long long firstSlot = Clamp(Wide(firstWave) * perWave);
        const long long endSlot = std::min(slots, Clamp(Wide(endWave) * perWave));
        // The group's slots begin as its last wave would: never more at once
        // than the attempt limit allows.
        const long long startNs =
            Clamp(Wide(phase.startNs) + phase.plan.resolveNs + Wide(endWave - 1) * 2 * phase.plan.oneWayNs);
        const auto add = [&](long long from, long long to, long long cap) {
            if (to > from && cap > 0) {
                made.push_back({to - from, startNs, cap, group});
            }
        };
        add(firstSlot, std::min(endSlot, std::max(firstSlot, extra)), share == kUnlimited ? share : share + 1);
        add(std::max(firstSlot, extra), endSlot, share);
        firstWave = endWave;
    }
    return made;
}

SegmentStream FlowSlotStream(const SegmentStream& flow, long long group)
{
    SegmentStream stream = flow;
    stream.key = traffic::Mix(stream.key ^ traffic::Mix(static_cast<std::uint64_t>(group) + 1));
    return stream;
}

namespace {

// What `times` slots that each did `one` did together; the round trip and
// the times stay.
FlowCounters Scaled(const FlowCounters& one, long long times)
{
    const auto scaled = [times](long long count) { return Clamp(Wide(count) * times); };
    FlowCounters all = one;
    all.requestsSent = scaled(one.requestsSent);
    all.requestsReceived = scaled(one.requestsReceived);
    all.answersReceived = scaled(one.answersReceived);
    all.connections = scaled(one.connections);
    all.sessionsCompleted = scaled(one.sessionsCompleted);
    all.sessionsFailed = scaled(one.sessionsFailed);
    all.sessionsAborted = scaled(one.sessionsAborted);
    all.sessionsActive = scaled(one.sessionsActive);
    all.connecting = scaled(one.connecting);
    all.bytes = scaled(one.bytes);
    all.dataSegments = scaled(one.dataSegments);
    all.retransmissions = scaled(one.retransmissions);
    return all;
}

struct SessionShape {
    SessionKind kind;
    // Size sessions: segments each and the fixed part of each (4L).
    long long segments = 0;
    long long overheadNs = 0;
    // Duration sessions: the data time and the whole cycle (2L + data).
    Wide dataNs = 0;
    Wide cycleNs = 0;
};

SessionShape ShapeOf(const FlowSettings& settings, const TcpPathPlan& plan)
{
    SessionShape shape;
    const long long oneWay = plan.oneWayNs;
    if (settings.sessionSize > 0) {
        shape.segments = SegmentsFor(settings.sessionSize, plan.segmentBytes);
        shape.overheadNs = 4 * oneWay;
        const Wide lossless = Wide(shape.overheadNs) + Wide(shape.segments) * plan.stream.paceNs;
        if (settings.sessionDurationNs <= 0 || lossless <= Wide(2 * oneWay) + settings.sessionDurationNs) {
            shape.kind = SessionKind::Size;
            return shape;
        }
    }
    if (settings.sessionDurationNs > 0) {
        shape.kind = SessionKind::Duration;
        shape.dataNs = settings.sessionDurationNs;
        shape.cycleNs = Wide(2 * oneWay) + settings.sessionDurationNs;
        return shape;
    }
    shape.kind = SessionKind::Unlimited;
    shape.dataNs = Wide(kUnlimited);
    shape.cycleNs = Wide(kUnlimited);
    return shape;
}

// Size sessions of one slot: when session `index` (from 0) ends.
Wide SizeSessionEnd(const SegmentStream& stream, const SessionShape& shape, long long start, long long index)
{
    return Wide(start) + Wide(index + 1) * shape.overheadNs + stream.timeOf((index + 1) * shape.segments);
}

// Where one slot of a cohort stands `elapsed` after the cohort began (a
// connected path): the segments its sessions carried and the lost among
// them, the sessions it completed and began, and its data time, the part of
// its time its segments went in (its handshakes and requests left out).
struct SlotProgress {
    traffic::LossPrefix carried;
    long long completed = 0;
    long long started = 0;
    Wide dataNs = 0;
};

SlotProgress ProgressOf(const SegmentStream& stream, const SessionShape& shape, long long cap, Wide elapsed,
                        long long oneWay)
{
    SlotProgress progress;
    if (elapsed < 0) {
        return progress;
    }
    if (shape.kind == SessionKind::Size) {
        const long long perSessionSegments = shape.segments;
        const Wide perSession = Wide(shape.overheadNs) + Wide(perSessionSegments) * stream.fastestPaceNs();
        // At most the sessions the time allows without losses, and the one begun after them.
        const long long high = Clamp(std::min<Wide>(cap, elapsed / std::max<Wide>(1, perSession) + 1));
        // Session k ends at start + k * overhead + timeOf(k * segments): the
        // segments carried are the longest prefix whose data time and whose
        // sessions' overheads have passed, found in one descent of the loss
        // tree; the sessions completed are the whole ones among them.
        const auto sessionsOf = [&](long long n) {
            return n / perSessionSegments + (n % perSessionSegments != 0 ? 1 : 0);
        };
        const auto passed = [&](long long n, long long nLost) {
            return Wide(sessionsOf(n)) * shape.overheadNs + stream.timeOf(n, nLost) <= elapsed;
        };
        progress.carried = stream.longestPrefix(Clamp(Wide(high) * perSessionSegments), passed);
        progress.completed = progress.carried.uses / perSessionSegments;
        progress.started = progress.completed < cap ? progress.completed + 1 : cap;
        // Its data goes on once the next session's overhead has passed.
        progress.dataNs = stream.timeOf(progress.carried.uses, progress.carried.lost);
        if (progress.started > progress.completed) {
            progress.dataNs =
                std::max(progress.dataNs, elapsed - Wide(sessionsOf(progress.carried.uses + 1)) * shape.overheadNs);
        }
        return progress;
    }
    progress.completed = Clamp(std::min<Wide>(cap, elapsed / shape.cycleNs));
    progress.started = progress.completed < cap ? progress.completed + 1 : cap;
    progress.dataNs = Wide(progress.completed) * shape.dataNs;
    if (progress.started > progress.completed) {
        const Wide into = elapsed - Wide(progress.completed) * shape.cycleNs - 2 * oneWay;
        progress.dataNs += std::clamp<Wide>(into, 0, shape.dataNs);
    }
    progress.carried = stream.withinLost(progress.dataNs, kUnlimited);
    return progress;
}

// The request heads of one slot whose cohort began at `start`: `sent` of them
// left by the moment, the latest `latestNs` after the start; `headAt(k)`
// gives when head k (from 0) left. A slot's heads lie further apart than a
// round trip (a session lasts its handshake and more), so of the heads that
// left, those at the other end of a trip of at most a round trip by a moment
// are all but the latest where it has not arrived; the head before it is
// timed once, if ever.
template <typename HeadAt>
class SlotHeads {
public:
    SlotHeads(long long start, long long sent, Wide latestNs, HeadAt headAt)
        : start_(start), sent_(sent), latest_(Clamp(Wide(start) + latestNs)), headAt_(headAt)
    {
    }

    // The requests that left, and those of them the server and the answers
    // the client received: the server answers each as it arrives, and its
    // answer reaches the client a one-way trip later, by `answeredByNs` where
    // `answersArrive` (the sessions last until then).
    void note(FlowCounters& counters, long long oneWayNs, long long arrivedByNs, long long answeredByNs,
              bool answersArrive)
    {
        if (sent_ <= 0) {
            return;
        }
        counters.requestsSent = sent_;
        counters.firstRequestSentNs = at(0);
        counters.lastRequestSentNs = latest_;
        const Arrived requests = arrivedBy(oneWayNs, arrivedByNs);
        counters.requestsReceived = requests.count;
        counters.firstRequestReceivedNs = requests.firstNs;
        counters.lastRequestReceivedNs = requests.lastNs;
        if (answersArrive) {
            const Arrived answers = arrivedBy(2 * oneWayNs, answeredByNs);
            counters.answersReceived = answers.count;
            counters.firstAnswerReceivedNs = answers.firstNs;
            counters.lastAnswerReceivedNs = answers.lastNs;
        }
    }

private:
    // The heads that arrived by `byNs` after a trip of `tripNs` (0..2L):
    // their count, when the first and the latest of them arrived.
    struct Arrived {
        long long count = 0;
        long long firstNs = 0;
        long long lastNs = 0;
    };
    Arrived arrivedBy(long long tripNs, long long byNs)
    {
        Arrived arrived;
        if (sent_ <= 0) {
            return arrived;
        }
        const bool latestArrived = Wide(latest_) + tripNs <= byNs;
        arrived.count = latestArrived ? sent_ : sent_ - 1;
        if (arrived.count > 0) {
            arrived.firstNs = Clamp(Wide(at(0)) + tripNs);
            arrived.lastNs = Clamp(Wide(latestArrived ? latest_ : previous()) + tripNs);
        }
        return arrived;
    }

    long long at(long long head) const { return Clamp(Wide(start_) + headAt_(head)); }
    long long previous()
    {
        if (!previous_) {
            previous_ = at(sent_ - 2);
        }
        return *previous_;
    }

    long long start_;
    long long sent_;
    long long latest_;
    HeadAt headAt_;
    std::optional<long long> previous_;
};

} // namespace

FlowCounters HttpFlow::phaseCounters(const Phase& phase, long long nowNs, long long arrivedByNs) const
{
    FlowCounters total;
    const TcpPathPlan& plan = phase.plan;
    const SessionShape shape = ShapeOf(settings_, plan);
    const long long oneWay = plan.oneWayNs;
    for (const Cohort& cohort : cohorts(phase)) {
        const long long start = cohort.startNs;
        const long long cap = cohort.cap;
        if (nowNs < start) {
            continue;
        }
        const Wide elapsed = Wide(nowNs) - start;
        // One slot of the cohort; every other does the same.
        FlowCounters counters;
        if (plan.outcome != PathOutcome::Connected) {
            const Wide cycle =
                plan.outcome == PathOutcome::Refused ? Wide(2 * oneWay) + retryNs_ : Wide(plan.failAfterNs);
            const long long failAfter = plan.failAfterNs - plan.resolveNs;
            const Wide safeCycle = std::max<Wide>(1, cycle);
            counters.connections = Clamp(std::min<Wide>(cap, elapsed / safeCycle + 1));
            counters.sessionsFailed =
                elapsed < failAfter ? 0 : Clamp(std::min<Wide>(cap, (elapsed - failAfter) / safeCycle + 1));
            counters.connecting = counters.connections - counters.sessionsFailed;
            total += Scaled(counters, cohort.slots);
            continue;
        }
        const SegmentStream stream = slotStream(phase, cohort.group);
        // Measured once the first handshake is done.
        if (elapsed >= 2 * oneWay) {
            counters.roundTripNs = plan.roundTripNs;
        }
        const SlotProgress progress = ProgressOf(stream, shape, cap, elapsed, oneWay);
        const long long segments = progress.carried.uses;
        const long long lost = progress.carried.lost;
        counters.connections = progress.started;
        counters.sessionsCompleted = progress.completed;
        counters.sessionsActive = progress.started - progress.completed;
        // A session's head leaves once its handshake is done.
        const Wide handshake = 2 * oneWay;
        if (shape.kind == SessionKind::Size) {
            const long long perSessionSegments = shape.segments;
            const long long partial = segments - Clamp(Wide(progress.completed) * perSessionSegments);
            const long long partialBytes = std::min(settings_.sessionSize, Clamp(Wide(partial) * plan.segmentBytes));
            counters.bytes = Clamp(Wide(progress.completed) * settings_.sessionSize + partialBytes);
            // Session k begins when session k - 1 ended.
            const auto headAt = [&](long long k) {
                return Wide(k) * shape.overheadNs + stream.timeOf(Clamp(Wide(k) * perSessionSegments)) + handshake;
            };
            const long long current = progress.started - 1;
            const Wide currentHead = headAt(current);
            const bool currentSent = currentHead <= elapsed;
            const long long sent = currentSent ? progress.started : current;
            const Wide latestHead = currentSent ? currentHead : (sent > 0 ? headAt(sent - 1) : 0);
            SlotHeads(start, sent, latestHead, headAt).note(counters, oneWay, arrivedByNs, nowNs, true);
        } else {
            counters.bytes = Clamp(Wide(segments) * plan.segmentBytes);
            // Session k begins a cycle after session k - 1.
            const auto headAt = [&](long long k) {
                return k == 0 ? handshake : std::min(Wide(kUnlimited), Wide(k) * shape.cycleNs + handshake);
            };
            const long long sent =
                elapsed < handshake ? 0 : Clamp(std::min<Wide>(cap, (elapsed - handshake) / shape.cycleNs + 1));
            // A session that lasts less than a round trip after its handshake
            // ends before its answer's head arrives.
            const bool answersArrive = shape.dataNs >= 2 * oneWay;
            SlotHeads(start, sent, sent > 0 ? headAt(sent - 1) : 0, headAt)
                .note(counters, oneWay, arrivedByNs, nowNs, answersArrive);
        }
        counters.dataSegments = segments;
        counters.retransmissions = lost;
        total += Scaled(counters, cohort.slots);
    }
    if (phase.bytesLeft >= 0) {
        total.bytes = std::min(total.bytes, phase.bytesLeft);
    }
    return total;
}

SegmentStream HttpFlow::slotStream(const Phase& phase, long long group) const
{
    const auto index = static_cast<std::size_t>(group);
    if (index < phase.groupStreams.size() && phase.groupStreams[index]) {
        return *phase.groupStreams[index];
    }
    return FlowSlotStream(phase.plan.stream, group);
}

std::vector<HttpFlow::SlotShare> HttpFlow::slotShares() const
{
    const Phase& phase = phases_.front();
    if (phase.plan.outcome != PathOutcome::Connected) {
        return {};
    }
    long long until = endNs().value_or(kUnlimited);
    // A server that stopped under it sent it towards a refusing host.
    if (phases_.size() > 1) {
        until = std::min(until, phases_[1].startNs);
    }
    const SessionShape shape = ShapeOf(settings_, phase.plan);
    std::vector<SlotShare> shares;
    for (const Cohort& cohort : cohorts(phase)) {
        long long last = until;
        if (phase.connectionsLeft >= 0 && shape.kind == SessionKind::Size) {
            last = std::min<Wide>(
                last, SizeSessionEnd(slotStream(phase, cohort.group), shape, cohort.startNs, cohort.cap - 1));
        } else if (phase.connectionsLeft >= 0 && shape.kind == SessionKind::Duration) {
            last = std::min<Wide>(last, Wide(cohort.startNs) + Wide(cohort.cap) * shape.cycleNs);
        }
        shares.push_back({cohort.group, cohort.slots, cohort.startNs, last});
    }
    return shares;
}

void HttpFlow::repace(long long group, long long atNs, long long paceNs)
{
    Phase& phase = phases_.front();
    if (phase.plan.outcome != PathOutcome::Connected || phases_.size() > 1) {
        return;
    }
    const SessionShape shape = ShapeOf(settings_, phase.plan);
    for (const Cohort& cohort : cohorts(phase)) {
        if (cohort.group != group) {
            continue;
        }
        SegmentStream stream = slotStream(phase, group);
        if (stream.currentPaceNs() == std::max(1LL, paceNs)) {
            return;
        }
        // The group's cohorts differ only in how many sessions they run: the
        // first, which runs more, has gone at least as far.
        const SlotProgress progress =
            ProgressOf(stream, shape, cohort.cap, Wide(atNs) - cohort.startNs, phase.plan.oneWayNs);
        stream.paceFrom(progress.dataNs, paceNs);
        const auto index = static_cast<std::size_t>(group);
        if (phase.groupStreams.size() <= index) {
            phase.groupStreams.resize(index + 1);
        }
        phase.groupStreams[index] = stream;
        naturalEnd_.reset();
        return;
    }
}

std::optional<long long> HttpFlow::phaseEnd(const Phase& phase) const
{
    std::optional<long long> end;
    const auto earliest = [&end](long long candidate) { end = end ? std::min(*end, candidate) : candidate; };
    const TcpPathPlan& plan = phase.plan;
    const SessionShape shape = ShapeOf(settings_, plan);
    if (phase.connectionsLeft >= 0 &&
        (plan.outcome != PathOutcome::Connected || shape.kind != SessionKind::Unlimited)) {
        // The last session of the busiest slot.
        Wide last = phase.startNs;
        for (const Cohort& cohort : cohorts(phase)) {
            const long long cap = cohort.cap;
            const long long start = cohort.startNs;
            Wide slotEnd = 0;
            if (plan.outcome != PathOutcome::Connected) {
                const Wide cycle =
                    plan.outcome == PathOutcome::Refused ? Wide(2 * plan.oneWayNs) + retryNs_ : Wide(plan.failAfterNs);
                slotEnd = Wide(start) + Wide(cap - 1) * std::max<Wide>(1, cycle) + (plan.failAfterNs - plan.resolveNs);
            } else if (shape.kind == SessionKind::Size) {
                slotEnd = SizeSessionEnd(slotStream(phase, cohort.group), shape, start, cap - 1);
            } else {
                slotEnd = Wide(start) + Wide(cap) * shape.cycleNs;
            }
            last = std::max(last, slotEnd);
        }
        earliest(Clamp(last));
    }
    if (phase.bytesLeft > 0 && plan.outcome == PathOutcome::Connected) {
        // The first moment the phase has carried what is left: doubling, then halving.
        long long step = 1'000'000;
        long long high = phase.startNs;
        while (phaseCounters(phase, high, high).bytes < phase.bytesLeft) {
            if (end && high >= *end) {
                return end;
            }
            high = Clamp(Wide(phase.startNs) + step);
            if (step > kUnlimited / 4) {
                return end;
            }
            step *= 2;
        }
        long long low = phase.startNs;
        while (low < high) {
            const long long middle = low + (high - low) / 2;
            if (phaseCounters(phase, middle, middle).bytes >= phase.bytesLeft) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        earliest(high);
    } else if (phase.bytesLeft == 0) {
        earliest(phase.startNs);
    }
    return end;
}

std::optional<long long> HttpFlow::naturalEnd() const
{
    if (!naturalEnd_) {
        std::optional<long long> end = phaseEnd(phases_.back());
        if (settings_.totalDurationNs > 0) {
            const long long limit = Clamp(Wide(beginNs_) + settings_.totalDurationNs);
            end = end ? std::min(*end, limit) : limit;
        }
        naturalEnd_ = end;
    }
    return *naturalEnd_;
}

std::optional<long long> HttpFlow::endNs() const
{
    std::optional<long long> end = naturalEnd();
    if (stopNs_) {
        end = end ? std::min(*end, *stopNs_) : *stopNs_;
    }
    return end;
}

FlowState HttpFlow::stateAt(long long nowNs) const
{
    const std::optional<long long> end = endNs();
    if (end && nowNs >= *end) {
        const std::optional<long long> natural = naturalEnd();
        return natural && *natural <= *end ? FlowState::Finished : FlowState::Stopped;
    }
    return nowNs < beginNs_ ? FlowState::Scheduled : FlowState::Running;
}

FlowCounters HttpFlow::countersAt(long long nowNs) const
{
    if (nowNs < beginNs_) {
        return {};
    }
    const std::optional<long long> end = endNs();
    const long long until = end ? std::min(nowNs, *end) : nowNs;
    const Phase* phase = &phases_.front();
    for (const Phase& candidate : phases_) {
        if (candidate.startNs <= until) {
            phase = &candidate;
        }
    }
    FlowCounters counters = phase->before;
    counters += phaseCounters(*phase, until, nowNs);
    if (end && nowNs >= *end) {
        // What still ran at the end: cut short by the flow's own limits,
        // aborted by Stop; attempts still connecting fail.
        const bool stopped = stateAt(nowNs) == FlowState::Stopped;
        if (stopped) {
            counters.sessionsAborted += counters.sessionsActive;
        } else {
            counters.sessionsCompleted += counters.sessionsActive;
        }
        counters.sessionsFailed += counters.connecting;
        counters.sessionsActive = 0;
        counters.connecting = 0;
    }
    return counters;
}

void HttpFlow::stop(long long nowNs)
{
    const std::optional<long long> end = endNs();
    if (!end || nowNs < *end) {
        stopNs_ = nowNs;
    }
}

void HttpFlow::rebase(long long nowNs, const TcpPathPlan& plan)
{
    const std::optional<long long> end = endNs();
    if ((end && nowNs >= *end) || nowNs < beginNs_) {
        if (nowNs < beginNs_) {
            phases_.back().plan = plan;
            naturalEnd_.reset();
        }
        return;
    }
    FlowCounters before = countersAt(nowNs);
    before.sessionsAborted += before.sessionsActive;
    before.sessionsActive = 0;
    Phase next;
    next.startNs = nowNs;
    next.plan = plan;
    next.before = before;
    next.connectionsLeft =
        settings_.connectionLimit > 0 ? std::max(0LL, settings_.connectionLimit - before.connections) : -1;
    next.bytesLeft = settings_.totalSize > 0 ? std::max(0LL, settings_.totalSize - before.bytes) : -1;
    phases_.push_back(next);
    naturalEnd_.reset();
}

std::optional<std::pair<FlowCounters, long long>> HttpFlow::countersTowards(const Korbalux::RPC::RemoteId& listener,
                                                                            long long nowNs) const
{
    for (std::size_t n = 0; n < phases_.size(); ++n) {
        if (phases_[n].plan.listener != listener) {
            continue;
        }
        if (n + 1 < phases_.size() && nowNs >= phases_[n + 1].startNs) {
            return std::make_pair(phases_[n + 1].before, phases_[n + 1].startNs);
        }
        return std::make_pair(countersAt(nowNs), nowNs);
    }
    return std::nullopt;
}

} // namespace sim
