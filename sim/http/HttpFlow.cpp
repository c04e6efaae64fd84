#include "sim/http/HttpFlow.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "sim/http/HttpTraffic.h"

namespace sim {

using traffic::Clamp;
using traffic::Wide;

namespace {

constexpr long long kUnlimited = std::numeric_limits<long long>::max();
// The waves a flow counts one by one before it groups them (see HttpFlow.h).
constexpr long long kExactWaves = 16;

enum class SessionKind { Size, Duration, Unlimited };

} // namespace

long long FlowRequestHeadBytes(const FlowSettings& settings)
{
    return static_cast<long long>(
        HttpRequestHead(settings.method, "/", settings.remoteAddress, settings.remotePort).size());
}

long long FlowAnswerHeadBytes(const FlowSettings& settings)
{
    return static_cast<long long>(
        HttpAnswerHead(settings.sessionSize > 0 ? std::optional(settings.sessionSize) : std::nullopt).size());
}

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
    add(sentBytes, other.sentBytes);
    add(sentSegments, other.sentSegments);
    add(retransmissions, other.retransmissions);
    roundTripNs = std::max(roundTripNs, other.roundTripNs);
    add(requestsSent, other.requestsSent);
    add(requestsReceived, other.requestsReceived);
    add(answersSent, other.answersSent);
    add(answersReceived, other.answersReceived);
    // The earliest of the times that are there (0: none).
    const auto earliest = [](long long& into, long long other) {
        into = into == 0 ? other : (other == 0 ? into : std::min(into, other));
    };
    earliest(firstRequestSentNs, other.firstRequestSentNs);
    earliest(firstRequestReceivedNs, other.firstRequestReceivedNs);
    earliest(firstAnswerSentNs, other.firstAnswerSentNs);
    earliest(firstAnswerReceivedNs, other.firstAnswerReceivedNs);
    lastRequestSentNs = std::max(lastRequestSentNs, other.lastRequestSentNs);
    lastRequestReceivedNs = std::max(lastRequestReceivedNs, other.lastRequestReceivedNs);
    lastAnswerSentNs = std::max(lastAnswerSentNs, other.lastAnswerSentNs);
    lastAnswerReceivedNs = std::max(lastAnswerReceivedNs, other.lastAnswerReceivedNs);
    serverUntilNs = std::max(serverUntilNs, other.serverUntilNs);
    return *this;
}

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
    first.connectionsLeft = settings.connectionLimit > 0 ? settings.connectionLimit : -1;
    first.bytesLeft = settings.totalSize > 0 ? settings.totalSize : -1;
    layOut(first);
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
    all.answersSent = scaled(one.answersSent);
    all.answersReceived = scaled(one.answersReceived);
    all.connections = scaled(one.connections);
    all.sessionsCompleted = scaled(one.sessionsCompleted);
    all.sessionsFailed = scaled(one.sessionsFailed);
    all.sessionsAborted = scaled(one.sessionsAborted);
    all.sessionsActive = scaled(one.sessionsActive);
    all.connecting = scaled(one.connecting);
    all.bytes = scaled(one.bytes);
    all.dataSegments = scaled(one.dataSegments);
    all.sentBytes = scaled(one.sentBytes);
    all.sentSegments = scaled(one.sentSegments);
    all.retransmissions = scaled(one.retransmissions);
    return all;
}

struct SessionShape {
    SessionKind kind = SessionKind::Unlimited;
    // Size sessions: segments each.
    long long segments = 0;
    // Duration sessions: the time after the handshake, and the whole cycle.
    long long durationNs = 0;
    Wide cycleNs = 0;
};

// Wire bytes a head of `bytes` takes in a segment of its own.
long long HeadWire(const TcpPathPlan& plan, long long bytes)
{
    return plan.wireBytes > 0 ? bytes + plan.wireBytes - plan.segmentBytes : 0;
}

SessionShape ShapeOf(const FlowSettings& settings, const TcpPathPlan& plan, long long headsWire)
{
    SessionShape shape;
    const long long oneWay = plan.oneWayNs;
    if (settings.sessionSize > 0) {
        shape.segments = SegmentsFor(settings.sessionSize, plan.segmentBytes);
        // Whether a session by size fits its duration, alone on its lines.
        const WireLayout layout = WireLayout::Sessions(plan.wireBytes, plan.segmentBytes, settings.sessionSize);
        const Wide heads = (Wide(headsWire) * plan.stream.paceNs + layout.unit() - 1) / layout.unit();
        const Wide lossless = Wide(4 * oneWay) + heads + layout.spanNs(0, shape.segments, plan.stream.paceNs);
        if (settings.sessionDurationNs <= 0 || lossless <= Wide(2 * oneWay) + settings.sessionDurationNs) {
            shape.kind = SessionKind::Size;
            return shape;
        }
    }
    if (settings.sessionDurationNs > 0) {
        shape.kind = SessionKind::Duration;
        shape.durationNs = settings.sessionDurationNs;
        shape.cycleNs = Wide(2 * oneWay) + settings.sessionDurationNs;
        return shape;
    }
    shape.kind = SessionKind::Unlimited;
    shape.cycleNs = Wide(kUnlimited);
    return shape;
}

// How many of a head or segment's copies a cohort of `slots` slots sent by
// `atNs`, where it goes out over `wireNs` up to `doneNs`: the slots take turns
// on the line, each copy in its slot's share of that time, copy j (from 1)
// done `wireNs` * j / `slots` (rounded up) after the turns began. All but the
// last copy: that one is done with the slot that stands for the cohort.
long long CopiesBy(Wide atNs, Wide doneNs, Wide wireNs, long long slots)
{
    const Wide began = doneNs - wireNs;
    if (atNs < began || wireNs <= 0) {
        return 0;
    }
    return Clamp(std::min<Wide>(slots - 1, (atNs - began) * slots / wireNs));
}

// When copy `copy` (from 1) of such a head or segment is done.
Wide CopyDoneNs(Wide doneNs, Wide wireNs, long long copy, long long slots)
{
    return doneNs - wireNs + (wireNs * copy + slots - 1) / slots;
}

// Where one slot of a cohort stands at a moment: the segments its sessions
// carried by then (arrived, and the lost among them), the sessions it
// completed and began, and its body time: how far its stream went (its
// handshakes, heads and trips left out).
struct SlotProgress {
    traffic::LossPrefix carried;
    long long completed = 0;
    long long started = 0;
    Wide bodyNs = 0;
};

// One slot of a cohort on a connected path, its times counted from the
// cohort's start. Session k begins as session k - 1 ended (by size) or a cycle
// after it (by duration); its request's head leaves the client a handshake
// after it began and reaches the server L later, which sends the answer's
// head, which reaches the client L later; its segments arrive after that.
class Slot {
public:
    Slot(const SessionShape& shape, const SegmentStream& stream, const SessionHeads& heads, long long oneWayNs)
        : shape_(shape), stream_(stream), heads_(heads), oneWay_(oneWayNs)
    {
    }

    // Where the slot stands `elapsed` after its start, of at most `cap` sessions.
    SlotProgress at(Wide elapsed, long long cap) const
    {
        SlotProgress progress;
        if (elapsed < 0 || cap <= 0) {
            return progress;
        }
        if (shape_.kind == SessionKind::Size) {
            return sizedAt(elapsed, cap);
        }
        const Wide cycle = shape_.cycleNs;
        progress.completed = shape_.kind == SessionKind::Unlimited ? 0 : Clamp(std::min<Wide>(cap, elapsed / cycle));
        progress.started = progress.completed < cap ? progress.completed + 1 : cap;
        progress.bodyNs = shape_.kind == SessionKind::Unlimited ? 0 : heads_.bodiesBefore(progress.completed);
        if (progress.started > progress.completed) {
            const long long current = progress.completed;
            const HeadTimes times = heads_.of(current);
            const Wide into = elapsed - Wide(current) * cycle - 4 * Wide(oneWay_) - times.requestNs - times.answerNs;
            const Wide body = shape_.kind == SessionKind::Unlimited ? Wide(kUnlimited) : heads_.bodyOf(current);
            progress.bodyNs += std::clamp<Wide>(into, 0, body);
        }
        progress.carried = stream_.withinLost(progress.bodyNs, kUnlimited);
        return progress;
    }

    // When session `session` begins.
    Wide sessionStart(long long session) const
    {
        if (shape_.kind != SessionKind::Size) {
            return shape_.kind == SessionKind::Unlimited ? 0 : Wide(session) * shape_.cycleNs;
        }
        // A read asks for the latest sessions' starts a few times each: each
        // costs a count of the losses before it.
        for (const auto& [known, startNs] : starts_) {
            if (known == session) {
                return startNs;
            }
        }
        const Wide startNs = Wide(session) * 4 * oneWay_ + heads_.headsBefore(session) +
                             stream_.timeOf(Clamp(Wide(session) * shape_.segments));
        starts_[nextStart_] = {session, startNs};
        nextStart_ = (nextStart_ + 1) % starts_.size();
        return startNs;
    }
    // Of the segment after those `progress` carried (of sessions at most
    // `cap`), the copies a cohort of `slots` slots had carried by then, and
    // whether it is one the link lost (each copy then sent twice).
    struct Copies {
        long long count = 0;
        long long segment = 0;
        bool lost = false;
    };
    Copies bodyCopies(const SlotProgress& progress, long long cap, long long slots) const
    {
        Copies copies;
        copies.segment = progress.carried.uses + 1;
        if (slots <= 1 || progress.started == 0 ||
            (shape_.kind == SessionKind::Size && copies.segment > Clamp(Wide(cap) * shape_.segments))) {
            return copies;
        }
        const long long lost = stream_.lostAmong(copies.segment);
        copies.lost = lost > progress.carried.lost;
        copies.count =
            CopiesBy(progress.bodyNs, stream_.timeOf(copies.segment, lost), stream_.wireNsOf(copies.segment), slots);
        return copies;
    }

    // When all of session `session`'s request's head and answer's head left.
    Wide requestLeaves(long long session) const
    {
        return sessionStart(session) + 2 * Wide(oneWay_) + heads_.of(session).requestNs;
    }
    Wide answerLeaves(long long session) const
    {
        const HeadTimes times = heads_.of(session);
        return sessionStart(session) + 3 * Wide(oneWay_) + times.requestNs + times.answerNs;
    }

private:
    long long sessionsOf(long long segments) const
    {
        return segments / shape_.segments + (segments % shape_.segments != 0 ? 1 : 0);
    }

    SlotProgress sizedAt(Wide elapsed, long long cap) const
    {
        SlotProgress progress;
        const long long perSession = shape_.segments;
        const Wide overhead = 4 * Wide(oneWay_);
        // At most the sessions the time allows at the fastest paces, and the one begun after them.
        const long long fastest = std::min(stream_.fastestPaceNs(), heads_.fastestPaceNs());
        const Wide shortest = overhead + stream_.layout.spanNs(0, perSession, fastest) / 2;
        const long long high = Clamp(std::min<Wide>(cap, elapsed / std::max<Wide>(1, shortest) + 1));
        // Segment n arrives once its sessions' overheads and heads and its
        // data time have passed: the segments carried are the longest prefix
        // that did, found in one descent of the loss tree; the sessions
        // completed are the whole ones among them.
        const auto passed = [&](long long n, long long nLost) {
            const long long sessions = sessionsOf(n);
            return Wide(sessions) * overhead + heads_.headsBefore(sessions) + stream_.timeOf(n, nLost) <= elapsed;
        };
        progress.carried = stream_.longestPrefix(Clamp(Wide(high) * perSession), passed);
        progress.completed = progress.carried.uses / perSession;
        progress.started = progress.completed < cap ? progress.completed + 1 : cap;
        progress.bodyNs = stream_.timeOf(progress.carried.uses, progress.carried.lost);
        // Its data goes on once the next session's overhead and heads have passed.
        if (progress.started > progress.completed) {
            const long long sessions = sessionsOf(progress.carried.uses + 1);
            progress.bodyNs =
                std::max(progress.bodyNs, elapsed - Wide(sessions) * overhead - heads_.headsBefore(sessions));
        }
        return progress;
    }

    const SessionShape& shape_;
    const SegmentStream& stream_;
    const SessionHeads& heads_;
    long long oneWay_;
    mutable std::array<std::pair<long long, Wide>, 3> starts_{{{-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t nextStart_ = 0;
};

// The bytes of `segments` carried in sessions of `shape`.
long long BytesOf(const SessionShape& shape, const FlowSettings& settings, long long segmentBytes, long long segments)
{
    if (shape.kind != SessionKind::Size) {
        return Clamp(Wide(segments) * segmentBytes);
    }
    const long long whole = segments / shape.segments;
    const long long partial = segments % shape.segments;
    return Clamp(Wide(whole) * settings.sessionSize +
                 std::min<Wide>(settings.sessionSize, Wide(partial) * segmentBytes));
}

// The heads of one kind of a cohort whose event happened by a moment: how
// many, when the first and the latest did (offsets from the cohort's start).
struct HeadsBy {
    long long count = 0;
    Wide firstNs = 0;
    Wide lastNs = 0;
};

// The heads of the cohort's `slots` slots, of sessions before `sessions` that
// `event` holds for, done at or before `limit`: a head's `timeOf` is when the
// slot that stands for the cohort sent all of it, `wireOf` the time it took,
// which the slots' copies share in turns. A slot's heads of one kind lie a
// round trip or more apart, so only the latest few of them can lie later.
template <typename TimeOf, typename WireOf>
HeadsBy HeadsByLimit(const SessionHeads& heads, HeadEvent event, long long sessions, Wide limit, long long slots,
                     TimeOf timeOf, WireOf wireOf)
{
    HeadsBy by;
    std::optional<long long> latest = heads.latestBefore(event, sessions);
    long long whole = heads.countBefore(event, sessions);
    std::optional<long long> pending;
    Wide latestNs = 0;
    while (latest && (latestNs = timeOf(*latest)) > limit) {
        --whole;
        pending = latest;
        latest = heads.latestBefore(event, *latest);
    }
    by.count = Clamp(Wide(whole) * slots);
    if (whole > 0) {
        by.lastNs = latestNs;
    }
    if (pending) {
        const Wide doneNs = timeOf(*pending);
        const Wide wireNs = wireOf(*pending);
        const long long copies = CopiesBy(limit, doneNs, wireNs, slots);
        if (copies > 0) {
            by.count = Clamp(Wide(by.count) + copies);
            by.lastNs = CopyDoneNs(doneNs, wireNs, copies, slots);
        }
    }
    if (by.count > 0) {
        const long long first = *heads.firstBefore(event, sessions);
        by.firstNs = CopyDoneNs(timeOf(first), wireOf(first), 1, slots);
    }
    return by;
}

} // namespace

void HttpFlow::layOut(Phase& phase) const
{
    phase.groups.clear();
    const TcpPathPlan& plan = phase.plan;
    if (plan.outcome != PathOutcome::Connected) {
        return;
    }
    const long long requestWire = HeadWire(plan, requestHeadBytes_);
    const long long answerWire = HeadWire(plan, answerHeadBytes_);
    const SessionShape shape = ShapeOf(settings_, plan, requestWire + answerWire);
    const std::vector<Cohort> all = cohorts(phase);
    for (long long group = 0; group <= all.back().group; ++group) {
        GroupPace pace;
        pace.stream = FlowSlotStream(plan.stream, group);
        if (shape.kind == SessionKind::Size) {
            pace.stream.layout = WireLayout::Sessions(plan.wireBytes, plan.segmentBytes, settings_.sessionSize);
        }
        pace.heads = SessionHeads(requestWire, answerWire, plan.wireBytes, plan.stream.paceNs,
                                  shape.kind == SessionKind::Duration ? shape.durationNs : 0, plan.oneWayNs);
        phase.groups.push_back(pace);
    }
}

HttpFlow::Closes HttpFlow::closesOf(std::size_t index) const
{
    Closes closes;
    const std::optional<long long> end = endNs();
    const Phase& phase = phases_[index];
    if (phase.serverStopNs) {
        // The server closes at once; the client each session as the reset reaches it.
        closes.serverNs = *phase.serverStopNs;
        closes.clientNs = Clamp(Wide(*phase.serverStopNs) + phase.plan.oneWayNs);
        closes.beginsUntilNs = *phase.serverStopNs;
        if (end) {
            closes.clientNs = std::min(*closes.clientNs, *end);
            closes.beginsUntilNs = std::min(*closes.beginsUntilNs, *end);
        }
        closes.aborts = true;
        return closes;
    }
    if (end) {
        // The client closes at the end; the server as the client's FIN reaches it.
        closes.clientNs = *end;
        closes.serverNs = Clamp(Wide(*end) + phase.plan.oneWayNs);
        closes.beginsUntilNs = *end;
        closes.aborts = stateAt(*end) == FlowState::Stopped;
    }
    return closes;
}

FlowCounters HttpFlow::phaseCounters(std::size_t index, long long nowNs) const
{
    FlowCounters total;
    const Phase& phase = phases_[index];
    const Closes closes = closesOf(index);
    const TcpPathPlan& plan = phase.plan;
    const long long oneWay = plan.oneWayNs;
    const long long clientAt = closes.clientNs ? std::min(nowNs, *closes.clientNs) : nowNs;
    const long long serverAt = closes.serverNs ? std::min(nowNs, *closes.serverNs) : nowNs;
    const bool closed = closes.clientNs && nowNs >= *closes.clientNs;
    const SessionShape shape =
        ShapeOf(settings_, plan, HeadWire(plan, requestHeadBytes_) + HeadWire(plan, answerHeadBytes_));
    for (const Cohort& cohort : cohorts(phase)) {
        const long long start = cohort.startNs;
        if (clientAt < start) {
            continue;
        }
        const Wide elapsed = Wide(clientAt) - start;
        // One slot of the cohort; every other does the same.
        FlowCounters counters;
        if (plan.outcome != PathOutcome::Connected) {
            const Wide cycle =
                plan.outcome == PathOutcome::Refused ? Wide(2 * oneWay) + retryNs_ : Wide(plan.failAfterNs);
            const long long failAfter = plan.failAfterNs - plan.resolveNs;
            const Wide safeCycle = std::max<Wide>(1, cycle);
            counters.connections = Clamp(std::min<Wide>(cohort.cap, elapsed / safeCycle + 1));
            counters.sessionsFailed =
                elapsed < failAfter ? 0 : Clamp(std::min<Wide>(cohort.cap, (elapsed - failAfter) / safeCycle + 1));
            counters.connecting = counters.connections - counters.sessionsFailed;
            if (closed) {
                counters.sessionsFailed += counters.connecting;
                counters.connecting = 0;
            }
            total += Scaled(counters, cohort.slots);
            continue;
        }
        const GroupPace& pace = phase.groups[static_cast<std::size_t>(cohort.group)];
        const Slot slot(shape, pace.stream, pace.heads, oneWay);
        // The moments each end's bodies are counted at, as arrivals: the
        // sender's what left it (a one-way trip before it arrives), the
        // receiver's what reached it while it was open, of what left its
        // sender while that one was.
        const Wide sentBy = Wide(download_ ? serverAt : clientAt) + oneWay;
        const std::optional<long long> senderCloses = download_ ? closes.serverNs : closes.clientNs;
        const Wide receivedBy = senderCloses
                                    ? std::min<Wide>(download_ ? clientAt : serverAt, Wide(*senderCloses) + oneWay)
                                    : Wide(download_ ? clientAt : serverAt);
        // No session begins once the client stopped beginning them.
        long long cap = cohort.cap;
        const Wide latest = std::max<Wide>({Wide(clientAt), sentBy, receivedBy});
        if (closes.beginsUntilNs && latest > *closes.beginsUntilNs) {
            cap = slot.at(Wide(*closes.beginsUntilNs) - start, cap).started;
            if (cap == 0) {
                continue;
            }
        }
        if (elapsed >= 2 * oneWay) {
            // Measured once the first handshake is done.
            counters.roundTripNs = plan.roundTripNs;
        }
        const SlotProgress client = slot.at(elapsed, cap);
        counters.connections = client.started;
        counters.sessionsCompleted = client.completed;
        counters.sessionsActive = client.started - client.completed;
        if (closed) {
            (closes.aborts ? counters.sessionsAborted : counters.sessionsCompleted) += counters.sessionsActive;
            counters.sessionsActive = 0;
        }
        // The client's moment is often one of them.
        const auto progressAt = [&](Wide moment) { return moment == clientAt ? client : slot.at(moment - start, cap); };
        const SlotProgress sent = progressAt(sentBy);
        const SlotProgress received = progressAt(receivedBy);
        counters.sentSegments = sent.carried.uses;
        counters.sentBytes = BytesOf(shape, settings_, plan.segmentBytes, sent.carried.uses);
        counters.retransmissions = sent.carried.lost;
        counters.dataSegments = received.carried.uses;
        counters.bytes = BytesOf(shape, settings_, plan.segmentBytes, received.carried.uses);
        FlowCounters all = Scaled(counters, cohort.slots);

        // The cohort's slots take turns on the line: of the segment on its
        // way, the copies whose turn came.
        const auto addCopies = [&](const SlotProgress& progress, long long& segments, long long& bytes,
                                   long long* retransmissions) {
            const Slot::Copies copies = slot.bodyCopies(progress, cap, cohort.slots);
            if (copies.count == 0) {
                return;
            }
            const long long each = BytesOf(shape, settings_, plan.segmentBytes, copies.segment) -
                                   BytesOf(shape, settings_, plan.segmentBytes, copies.segment - 1);
            segments = Clamp(Wide(segments) + copies.count);
            bytes = Clamp(Wide(bytes) + Wide(copies.count) * each);
            if (retransmissions != nullptr && copies.lost) {
                *retransmissions = Clamp(Wide(*retransmissions) + copies.count);
            }
        };
        addCopies(sent, all.sentSegments, all.sentBytes, &all.retransmissions);
        addCopies(received, all.dataSegments, all.bytes, nullptr);

        // The heads: each kind counted among the sessions the client began.
        const auto at = [start](Wide offset) { return Clamp(Wide(start) + offset); };
        const auto requestLeaves = [&](long long session) { return slot.requestLeaves(session); };
        const auto answerLeaves = [&](long long session) { return slot.answerLeaves(session); };
        const auto requestWire = [&](long long session) { return Wide(pace.heads.of(session).requestNs); };
        const auto answerWire = [&](long long session) { return Wide(pace.heads.of(session).answerNs); };
        const long long began = client.started;
        const long long slots = cohort.slots;
        const HeadsBy requestsSent =
            HeadsByLimit(pace.heads, HeadEvent::RequestSent, began, elapsed, slots, requestLeaves, requestWire);
        // A request reaches the server if it left the client before it closed.
        const Wide requestsBy =
            std::min<Wide>(closes.clientNs ? Wide(*closes.clientNs) : Wide(kUnlimited), Wide(serverAt) - oneWay);
        const HeadsBy requestsReceived = HeadsByLimit(pace.heads, HeadEvent::RequestSent, began, requestsBy - start,
                                                      slots, requestLeaves, requestWire);
        const HeadsBy answersSent = HeadsByLimit(pace.heads, HeadEvent::AnswerSent, began, Wide(serverAt) - start,
                                                 slots, answerLeaves, answerWire);
        const HeadsBy answersReceived = HeadsByLimit(pace.heads, HeadEvent::AnswerReceived, began, elapsed - oneWay,
                                                     slots, answerLeaves, answerWire);
        const auto note = [&](const HeadsBy& heads, long long tripNs, long long& count, long long& firstNs,
                              long long& lastNs) {
            count = heads.count;
            if (heads.count > 0) {
                firstNs = at(heads.firstNs + tripNs);
                lastNs = at(heads.lastNs + tripNs);
            }
        };
        note(requestsSent, 0, all.requestsSent, all.firstRequestSentNs, all.lastRequestSentNs);
        note(requestsReceived, oneWay, all.requestsReceived, all.firstRequestReceivedNs, all.lastRequestReceivedNs);
        note(answersSent, 0, all.answersSent, all.firstAnswerSentNs, all.lastAnswerSentNs);
        note(answersReceived, oneWay, all.answersReceived, all.firstAnswerReceivedNs, all.lastAnswerReceivedNs);
        total += all;
    }
    if (plan.outcome == PathOutcome::Connected) {
        total.serverUntilNs = serverAt;
    }
    if (phase.bytesLeft >= 0) {
        // The last sessions are cut short at the total: no receiver gets more.
        total.bytes = std::min(total.bytes, phase.bytesLeft);
    }
    return total;
}

long long HttpFlow::phaseBytes(const Phase& phase, long long nowNs) const
{
    const TcpPathPlan& plan = phase.plan;
    const SessionShape shape =
        ShapeOf(settings_, plan, HeadWire(plan, requestHeadBytes_) + HeadWire(plan, answerHeadBytes_));
    Wide bytes = 0;
    for (const Cohort& cohort : cohorts(phase)) {
        if (nowNs < cohort.startNs) {
            continue;
        }
        const GroupPace& pace = phase.groups[static_cast<std::size_t>(cohort.group)];
        const Slot slot(shape, pace.stream, pace.heads, plan.oneWayNs);
        const SlotProgress progress = slot.at(Wide(nowNs) - cohort.startNs, cohort.cap);
        bytes += Wide(BytesOf(shape, settings_, plan.segmentBytes, progress.carried.uses)) * cohort.slots;
        const Slot::Copies copies = slot.bodyCopies(progress, cohort.cap, cohort.slots);
        if (copies.count > 0) {
            bytes += Wide(copies.count) * (BytesOf(shape, settings_, plan.segmentBytes, copies.segment) -
                                           BytesOf(shape, settings_, plan.segmentBytes, copies.segment - 1));
        }
    }
    return Clamp(bytes);
}

std::vector<HttpFlow::SlotShare> HttpFlow::slotShares() const
{
    const Phase& phase = phases_.front();
    if (phase.plan.outcome != PathOutcome::Connected) {
        return {};
    }
    // Until the bodies' sender stops sending.
    const Closes closes = closesOf(0);
    const std::optional<long long> senderCloses = download_ ? closes.serverNs : closes.clientNs;
    const long long until = senderCloses.value_or(kUnlimited);
    const TcpPathPlan& plan = phase.plan;
    const SessionShape shape =
        ShapeOf(settings_, plan, HeadWire(plan, requestHeadBytes_) + HeadWire(plan, answerHeadBytes_));
    std::vector<SlotShare> shares;
    for (const Cohort& cohort : cohorts(phase)) {
        long long last = until;
        if (phase.connectionsLeft >= 0 && shape.kind != SessionKind::Unlimited) {
            // Its last session's end.
            const GroupPace& pace = phase.groups[static_cast<std::size_t>(cohort.group)];
            const Slot slot(shape, pace.stream, pace.heads, plan.oneWayNs);
            last = std::min<Wide>(last, Wide(cohort.startNs) + slot.sessionStart(cohort.cap));
        }
        shares.push_back({cohort.group, cohort.slots, cohort.startNs, last});
    }
    return shares;
}

void HttpFlow::repace(long long group, long long atNs, long long paceNs)
{
    Phase& phase = phases_.front();
    const TcpPathPlan& plan = phase.plan;
    if (plan.outcome != PathOutcome::Connected) {
        return;
    }
    paceNs = std::max(1LL, paceNs);
    const SessionShape shape =
        ShapeOf(settings_, plan, HeadWire(plan, requestHeadBytes_) + HeadWire(plan, answerHeadBytes_));
    for (const Cohort& cohort : cohorts(phase)) {
        if (cohort.group != group) {
            continue;
        }
        GroupPace& pace = phase.groups[static_cast<std::size_t>(group)];
        if (pace.stream.currentPaceNs() == paceNs) {
            return;
        }
        // The group's cohorts differ only in how many sessions they run: the
        // first, which runs more, has gone at least as far.
        const long long oneWay = plan.oneWayNs;
        const Slot slot(shape, pace.stream, pace.heads, oneWay);
        const Wide elapsed = Wide(atNs) - cohort.startNs;
        // What is on the wire now: the heads as they leave, the body's segment
        // that arrives a one-way trip later.
        const SlotProgress leaving = slot.at(elapsed, cohort.cap);
        const Wide bodyNs = slot.at(elapsed + oneWay, cohort.cap).bodyNs;
        if (leaving.started == 0) {
            pace.heads.paceFrom(0, paceNs);
        } else if (leaving.started > leaving.completed) {
            const long long session = leaving.started - 1;
            const HeadTimes times = pace.heads.of(session);
            const Wide into = elapsed - slot.sessionStart(session) - 2 * Wide(oneWay);
            // A head on the wire keeps the part of it that went out; the rest
            // goes at the new pace.
            const auto rest = [](Wide sent, long long was, long long now) {
                return Clamp(sent + ((Wide(was) - sent) * now + was - 1) / was);
            };
            const long long request = pace.heads.requestNsAt(paceNs);
            const long long answer = pace.heads.answerNsAt(paceNs);
            if (into < 0) {
                pace.heads.paceFrom(session, paceNs);
            } else if (into < times.requestNs) {
                pace.heads.paceFrom(session + 1, paceNs, HeadTimes{rest(into, times.requestNs, request), answer});
            } else if (into < Wide(times.requestNs) + oneWay) {
                pace.heads.paceFrom(session + 1, paceNs, HeadTimes{times.requestNs, answer});
            } else if (into < Wide(times.requestNs) + oneWay + times.answerNs) {
                const Wide sent = into - times.requestNs - oneWay;
                pace.heads.paceFrom(session + 1, paceNs,
                                    HeadTimes{times.requestNs, rest(sent, times.answerNs, answer)});
            } else {
                pace.heads.paceFrom(session + 1, paceNs);
            }
        }
        pace.stream.paceFrom(bodyNs, paceNs);
        naturalEnd_.reset();
        return;
    }
}

std::optional<long long> HttpFlow::phaseEnd(const Phase& phase) const
{
    std::optional<long long> end;
    const auto earliest = [&end](long long candidate) { end = end ? std::min(*end, candidate) : candidate; };
    const TcpPathPlan& plan = phase.plan;
    const SessionShape shape =
        ShapeOf(settings_, plan, HeadWire(plan, requestHeadBytes_) + HeadWire(plan, answerHeadBytes_));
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
            } else {
                const GroupPace& pace = phase.groups[static_cast<std::size_t>(cohort.group)];
                slotEnd = Wide(start) + Slot(shape, pace.stream, pace.heads, plan.oneWayNs).sessionStart(cap);
            }
            last = std::max(last, slotEnd);
        }
        earliest(Clamp(last));
    }
    if (phase.bytesLeft > 0 && plan.outcome == PathOutcome::Connected) {
        // The first moment the phase has carried what is left: doubling, then halving.
        long long step = 1'000'000;
        long long high = phase.startNs;
        while (phaseBytes(phase, high) < phase.bytesLeft) {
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
            if (phaseBytes(phase, middle) >= phase.bytesLeft) {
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
    FlowCounters counters;
    if (nowNs < beginNs_) {
        return counters;
    }
    const std::optional<long long> end = endNs();
    const long long until = end ? std::min(nowNs, *end) : nowNs;
    for (std::size_t index = 0; index < phases_.size(); ++index) {
        if (phases_[index].startNs <= until) {
            counters += phaseCounters(index, nowNs);
        }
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
            layOut(phases_.back());
            naturalEnd_.reset();
        }
        return;
    }
    Phase& stopped = phases_.back();
    stopped.serverStopNs = nowNs;
    // The client learns of it as the resets reach it, and goes on from then
    // with what is left: what the sessions begun until the stop carried,
    // whatever the paces after it.
    Phase next;
    next.startNs = Clamp(Wide(nowNs) + stopped.plan.oneWayNs);
    next.plan = plan;
    const FlowCounters carried = phaseCounters(phases_.size() - 1, next.startNs);
    next.connectionsLeft =
        settings_.connectionLimit > 0 ? std::max(0LL, settings_.connectionLimit - carried.connections) : -1;
    next.bytesLeft = settings_.totalSize > 0 ? std::max(0LL, settings_.totalSize - carried.bytes) : -1;
    phases_.push_back(next);
    naturalEnd_.reset();
}

std::optional<FlowCounters> HttpFlow::countersTowards(const Korbalux::RPC::RemoteId& listener, long long nowNs) const
{
    for (std::size_t index = 0; index < phases_.size(); ++index) {
        if (phases_[index].plan.listener == listener) {
            return nowNs < phases_[index].startNs ? FlowCounters{} : phaseCounters(index, nowNs);
        }
    }
    return std::nullopt;
}

} // namespace sim
