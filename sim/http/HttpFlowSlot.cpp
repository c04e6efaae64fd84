/*
 * Computes where one slot stands at a moment without stepping through its segments.
 * FlowSessionShapeOf first settles how sessions end; FlowSlot then turns elapsed time into
 * sessions and body time, and body time into segments through the stream's loss counts. at()
 * starts from a place kept in FlowGroupPace where it can, and falls back to counted(), which
 * splits into sizedAt() and timed(). The progress it returns feeds bodyCopies(), whose result
 * feeds bodyArrivals(). The arithmetic runs in Wide, since products of sessions, segments and
 * times can pass 64 bits.
 */
#include "sim/http/HttpFlowSlot.h"

#include <algorithm>

namespace sim {

using traffic::Clamp;
using traffic::Wide;

long long FlowHeadWire(const TcpPathPlan& plan, long long bytes)
{
    // The wire overhead of a full segment is added to the head: with 1460 payload bytes taking
    // 1538 on the wire, a 200-byte head takes 278.
    return plan.wireBytes > 0 ? bytes + plan.wireBytes - plan.segmentBytes : 0;
}

FlowSessionShape FlowSessionShapeOf(const FlowSettings& settings, const TcpPathPlan& plan, long long headsWire)
{
    FlowSessionShape shape;
    const long long oneWay = plan.oneWayNs;
    if (settings.sessionSize > 0) {
        shape.segments = SegmentsFor(settings.sessionSize, plan.segmentBytes);
        // Whether a session by size fits its duration, alone on its lines.
        const WireLayout layout = WireLayout::Sessions(plan.wireBytes, plan.segmentBytes, settings.sessionSize);
        // Rounded up, so a part of a nanosecond counts against the fit.
        const Wide heads = (Wide(headsWire) * plan.stream.paceNs + layout.unit() - 1) / layout.unit();
        // Four one-way trips pass before data arrives: two for the handshake, one for the request,
        // one for the answer. The duration starts only after the handshake, hence the 2 * oneWay
        // on the other side: with a 10 ms trip and a 100 ms duration, heads and data must fit in
        // 80 ms.
        const Wide lossless = Wide(4 * oneWay) + heads + layout.spanNs(0, shape.segments, plan.stream.paceNs);
        if (settings.sessionDurationNs <= 0 || lossless <= Wide(2 * oneWay) + settings.sessionDurationNs) {
            shape.kind = FlowSessionKind::Size;
            return shape;
        }
    }
    // Also reached when a size was set but does not fit; segments then stays filled in, so callers
    // must go by kind.
    if (settings.sessionDurationNs > 0) {
        shape.kind = FlowSessionKind::Duration;
        shape.durationNs = settings.sessionDurationNs;
        shape.cycleNs = Wide(2 * oneWay) + settings.sessionDurationNs;
        return shape;
    }
    shape.kind = FlowSessionKind::Unlimited;
    shape.cycleNs = Wide(kFlowUnlimited);
    return shape;
}

long long FlowBodyBytes(const FlowSessionShape& shape, const FlowSettings& settings, long long segmentBytes,
                        long long segments)
{
    if (shape.kind != FlowSessionKind::Size) {
        return Clamp(Wide(segments) * segmentBytes);
    }
    // The last segment of a session may be short, so whole sessions count by their size. With
    // 3000-byte sessions in 3 segments of up to 1460, 7 segments are 2 * 3000 + 1460 = 7460 bytes.
    const long long whole = segments / shape.segments;
    const long long partial = segments % shape.segments;
    return Clamp(Wide(whole) * settings.sessionSize +
                 std::min<Wide>(settings.sessionSize, Wide(partial) * segmentBytes));
}

long long FlowCopiesBy(Wide atNs, Wide doneNs, Wide wireNs, long long slots)
{
    // With 4 slots and 100 ns of wire time done at 1000, the turns begin at 900: by 950 two copies
    // are out, and at 1000 the count stays at 3.
    const Wide began = doneNs - wireNs;
    if (atNs < began || wireNs <= 0) {
        return 0;
    }
    return Clamp(std::min<Wide>(slots - 1, (atNs - began) * slots / wireNs));
}

Wide FlowCopyDoneNs(Wide doneNs, Wide wireNs, long long copy, long long slots)
{
    // Rounding up here matches the rounding down in FlowCopiesBy, so a copy is counted from
    // exactly this time on. In the same example copy 1 is done at 925 and copy 4 at 1000, which is
    // doneNs.
    return doneNs - wireNs + (wireNs * copy + slots - 1) / slots;
}

FlowSlotProgress FlowSlot::counted(Wide elapsed, long long cap) const
{
    if (shape_.kind == FlowSessionKind::Size) {
        return elapsed < 0 || cap <= 0 ? FlowSlotProgress{} : sizedAt(elapsed, cap);
    }
    return timed(elapsed, cap, true);
}

FlowSlotProgress FlowSlot::timed(Wide elapsed, long long cap, bool carried) const
{
    FlowSlotProgress progress;
    if (elapsed < 0 || cap <= 0) {
        return progress;
    }
    const bool unlimited = shape_.kind == FlowSessionKind::Unlimited;
    const Wide cycle = shape_.cycleNs;
    // Once cap sessions are done none is current: started equals completed and the body time stops
    // growing.
    progress.completed = unlimited ? 0 : Clamp(std::min<Wide>(cap, elapsed / cycle));
    progress.started = progress.completed < cap ? progress.completed + 1 : cap;
    progress.bodyNs = unlimited ? 0 : heads_.bodiesBefore(progress.completed);
    if (progress.started > progress.completed) {
        const long long current = progress.completed;
        const HeadTimes times = heads_.of(current);
        // Time since the current session's body began; negative during its handshake and heads,
        // which the clamp turns into no body time.
        const Wide into = elapsed - Wide(current) * cycle - 4 * Wide(oneWay_) - times.requestNs - times.answerNs;
        const Wide body = unlimited ? Wide(kFlowUnlimited) : heads_.bodyOf(current);
        progress.bodyNs += std::clamp<Wide>(into, 0, body);
    }
    if (carried) {
        progress.carried = stream_.withinLost(progress.bodyNs, kFlowUnlimited);
    }
    return progress;
}

FlowSlotProgress FlowSlot::at(Wide elapsed, long long cap) const
{
    // Takes the latest kept place not after `elapsed` and valid for this cap. Before any change of
    // pace, both places are the slot's start, which fits any cap.
    const FlowGroupPace::Known* best = nullptr;
    for (const FlowGroupPace::Known* known : {&pace_.leaving, &pace_.arriving}) {
        if ((known->cap == 0 || known->cap == cap) && known->elapsed <= elapsed &&
            (best == nullptr || known->elapsed > best->elapsed)) {
            best = known;
        }
    }
    return best != nullptr ? from(elapsed, cap, *best) : counted(elapsed, cap);
}

FlowSlotProgress FlowSlot::from(Wide elapsed, long long cap, const FlowGroupPace::Known& known) const
{
    const FlowSlotProgress& before = known.progress;
    // Checked before the kept place is used, because the default one already says that a session
    // started.
    if (elapsed < 0 || cap <= 0) {
        return counted(elapsed, cap);
    }
    const long long uses = before.carried.uses;
    const long long lost = before.carried.lost;
    if (shape_.kind == FlowSessionKind::Size) {
        if (before.started == before.completed) {
            // Its last session is done.
            return before;
        }
        // The next segment arrives once its sessions' overheads and heads and
        // its data time have passed, at the earliest without a loss.
        const long long sessions = sessionsOf(uses + 1);
        const Wide overheads = Wide(sessions) * 4 * oneWay_ + heads_.headsBefore(sessions);
        // If even a lossless next segment is not done by now, the carried segments and sessions
        // are unchanged and only the body time moves.
        if (overheads + stream_.timeOf(uses + 1, lost) <= elapsed) {
            return counted(elapsed, cap);
        }
        FlowSlotProgress progress = before;
        // Body time stands still during the next session's handshake and heads. With overheads of
        // 80 and 100 already carried, elapsed 170 keeps 100 and elapsed 190 gives 110.
        progress.bodyNs = std::max(stream_.timeOf(uses, lost), elapsed - overheads);
        return progress;
    }
    // The sessions and the body time follow from the time alone; the segments
    // only where the next one may be done by then.
    FlowSlotProgress progress = timed(elapsed, cap, false);
    // A body time behind the kept place cannot reuse its segments either, so it is counted anew.
    if (progress.bodyNs < before.bodyNs || stream_.timeOf(uses + 1, lost) <= progress.bodyNs) {
        progress.carried = stream_.withinLost(progress.bodyNs, kFlowUnlimited);
    } else {
        progress.carried = before.carried;
    }
    return progress;
}

Wide FlowSlot::sessionStart(long long session) const
{
    if (shape_.kind != FlowSessionKind::Size) {
        return shape_.kind == FlowSessionKind::Unlimited ? 0 : Wide(session) * shape_.cycleNs;
    }
    // Entries of -1 are empty, as sessions count from 0. The cache is not cleared when the
    // referenced pace changes, so a FlowSlot serves readings between two changes only.
    for (const auto& [known, startNs] : starts_) {
        if (known == session) {
            return startNs;
        }
    }
    // Session k begins after the trips, heads and segments of the k sessions before it, lost
    // segments included.
    const Wide startNs = Wide(session) * 4 * oneWay_ + heads_.headsBefore(session) +
                         stream_.timeOf(Clamp(Wide(session) * shape_.segments));
    starts_[nextStart_] = {session, startNs};
    nextStart_ = (nextStart_ + 1) % starts_.size();
    return startNs;
}

Wide FlowSlot::firstEnd() const
{
    if (shape_.kind != FlowSessionKind::Size) {
        return shape_.cycleNs;
    }
    // Uses the loss count kept for the first session, which spares counting it again.
    return 4 * Wide(oneWay_) + heads_.headsBefore(1) + stream_.timeOf(shape_.segments, firstSessionLost_);
}

FlowSlot::Copies FlowSlot::bodyCopies(const FlowSlotProgress& progress, long long cap, long long slots) const
{
    Copies copies;
    copies.segment = progress.carried.uses + 1;
    // A lone slot has no other copies, and by size nothing follows the last segment of session
    // `cap`; count then stays 0.
    if (slots <= 1 || progress.started == 0 ||
        (shape_.kind == FlowSessionKind::Size && copies.segment > Clamp(Wide(cap) * shape_.segments))) {
        return copies;
    }
    // Losses up to and including the next segment; more than those carried means that this segment
    // itself is lost, and its done time includes that.
    const long long lost = progress.carried.uses == 0 ? firstLost_ : stream_.lostThrough(progress.carried);
    copies.lost = lost > progress.carried.lost;
    copies.doneNs = stream_.timeOf(copies.segment, lost);
    copies.wireNs = stream_.wireNsOf(copies.segment);
    copies.count = FlowCopiesBy(progress.bodyNs, copies.doneNs, copies.wireNs, slots);
    return copies;
}

std::pair<Wide, Wide> FlowSlot::bodyArrivals(const FlowSlotProgress& progress, const Copies& copies,
                                             long long slots) const
{
    if (progress.carried.uses == 0 && copies.count == 0) {
        return {0, 0};
    }
    // The first segment's first copy; where the cohort is one slot, that slot's.
    const Wide firstDone = stream_.timeOf(1, firstLost_);
    const Wide first = arrivalOf(FlowCopyDoneNs(firstDone, stream_.wireNsOf(1), 1, slots), 1);
    // Copies of the segment under way arrive after the last carried one, so they decide the latest
    // arrival when there are some.
    const Wide last =
        copies.count > 0
            ? arrivalOf(FlowCopyDoneNs(copies.doneNs, copies.wireNs, copies.count, slots), copies.segment)
            : arrivalOf(stream_.timeOf(progress.carried.uses, progress.carried.lost), progress.carried.uses);
    return {first, last};
}

Wide FlowSlot::requestLeaves(long long session) const
{
    // The request's head starts once the handshake's two trips are over.
    return sessionStart(session) + 2 * Wide(oneWay_) + heads_.of(session).requestNs;
}

Wide FlowSlot::answerLeaves(long long session) const
{
    const HeadTimes times = heads_.of(session);
    // The third trip is the request's way to the server, which answers only then.
    return sessionStart(session) + 3 * Wide(oneWay_) + times.requestNs + times.answerNs;
}

long long FlowSlot::sessionsOf(long long segments) const
{
    // Rounds up without adding first, which could overflow near the int64 maximum: at 3 segments a
    // session, 7 segments touch 3 sessions.
    return segments / shape_.segments + (segments % shape_.segments != 0 ? 1 : 0);
}

FlowSlotProgress FlowSlot::sizedAt(Wide elapsed, long long cap) const
{
    FlowSlotProgress progress;
    const long long perSession = shape_.segments;
    const Wide overhead = 4 * Wide(oneWay_);
    // At most the sessions the time allows at the fastest paces, and the one begun after them.
    const long long fastest = std::min(stream_.fastestPaceNs(), heads_.fastestPaceNs());
    // Only bounds the search below: too high costs extra search, too low would cut off carried
    // segments. Halving the span loosens it, and the floor of 1 avoids a division by zero.
    const Wide shortest = overhead + stream_.layout.spanNs(0, perSession, fastest) / 2;
    const long long high = Clamp(std::min<Wide>(cap, elapsed / std::max<Wide>(1, shortest) + 1));
    // Segment n arrives once its sessions' overheads and heads and its data
    // time have passed: the segments carried are the longest prefix that did,
    // found in one descent of the loss tree; the sessions completed are the
    // whole ones among them.
    const auto passed = [&](long long n, long long nLost) {
        // The session count includes the one segment n lies in, since its handshake and heads must
        // be over before n arrives.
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
        // The maximum keeps the body time at the last carried segment until the next session's
        // data begins.
        progress.bodyNs = std::max(progress.bodyNs, elapsed - Wide(sessions) * overhead - heads_.headsBefore(sessions));
    }
    return progress;
}

Wide FlowSlot::arrivalOf(Wide bodyNs, long long segment) const
{
    // By size the segment number names the session, so the overheads up to and including it are
    // added back to the body time.
    if (shape_.kind == FlowSessionKind::Size) {
        const long long sessions = sessionsOf(segment);
        return Wide(sessions) * 4 * oneWay_ + heads_.headsBefore(sessions) + bodyNs;
    }
    // The session whose body holds that body time: its body begins once its
    // handshake, heads and their trips are done.
    const long long session = shape_.kind == FlowSessionKind::Unlimited ? 0 : heads_.sessionOfBody(bodyNs);
    const HeadTimes times = heads_.of(session);
    const Wide before = shape_.kind == FlowSessionKind::Unlimited ? 0 : heads_.bodiesBefore(session);
    // With a 10 ns trip, heads of 2 and 3 ns and a cycle of 120, session 1 starts at 120 with 75
    // of body before it; body time 100 arrives at 120 + 40 + 5 + 25 = 190.
    return sessionStart(session) + 4 * Wide(oneWay_) + times.requestNs + times.answerNs + (bodyNs - before);
}

} // namespace sim
