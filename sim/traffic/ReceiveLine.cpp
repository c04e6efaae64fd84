#include "sim/traffic/ReceiveLine.h"

#include <algorithm>

#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameSizes.h"

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

namespace {

// Answers about times and sizes kept for the next read of the same intervals.

RxCounters At(const std::vector<RxCounters>& counters, Slot slot)
{
    return slot < counters.size() ? counters[slot] : RxCounters{};
}

RxExtremes At(const std::vector<RxExtremes>& extremes, Slot slot)
{
    return slot < extremes.size() ? extremes[slot] : RxExtremes{};
}

// A frame of `bytes` (without CRC) on a line, in ns times the line's speed.
Wide OnTheLine(long long bytes) { return Wide(bytes + kLineOverheadBytes) * 8 * kNsPerSecond; }

long long CeilDivide(Wide numerator, Wide denominator) { return Clamp((numerator + denominator - 1) / denominator); }

void MergeAll(RxExtremes& into, const RxExtremes& other)
{
    into.unicast.merge(other.unicast);
    into.broadcast.merge(other.broadcast);
}

// When `packet` of `line` reached the switch.
long long SwitchNsOf(const LineRun& line, long long packet)
{
    const auto [index, use] = TemplateAndUse(*line.run, packet);
    return Clamp(line.earliestAtSwitchNs(packet) + ExtraDelay(*line.run, index, use));
}

bool Holds(const std::vector<Slot>& slots, Slot slot)
{
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

} // namespace

ReceiveLine::ReceiveLine(long long speedBps, long long queueBytes, const Reach& reach)
    : speedBps_(std::max(1LL, speedBps)),
      queueScaled_(Wide(std::max(0LL, queueBytes)) * 8 * kNsPerSecond),
      maxWaitNs_(CeilDivide(queueScaled_, speedBps_) + 1),
      reach_(reach),
      live_(speedBps_)
{
    spans_.emplace_back();
}

std::size_t ReceiveLine::checkpoints() const
{
    std::size_t kept = 0;
    for (const Span& span : spans_) {
        kept += span.checkpoints.size();
    }
    return kept;
}

Slot ReceiveLine::join(const RemoteId& port)
{
    for (Slot slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].port == port && !slots_[slot].goneNs) {
            return slot;
        }
    }
    slots_.push_back(SlotState{port, std::nullopt, LLONG_MIN, {}});
    return slots_.size() - 1;
}

void ReceiveLine::leave(Slot slot, long long nowNs)
{
    // Frames are sent to it as they reach the switch by then, whenever the
    // line works them out.
    slots_[slot].goneNs = nowNs;
    anyGone_ = true;
}

// ---- Runs --------------------------------------------------------------------

void ReceiveLine::addRun(const std::shared_ptr<LineRun>& run, long long nowNs)
{
    // Nothing needs working out first: a queued span takes the new run's
    // frames in their order among the others whenever it gets to them, and
    // a span flowing freely is counted in closed form.
    run->order = nextOrder_++;
    run->addedNs = nowNs;
    smallestBytes_ = std::min(smallestBytes_, run->smallestBytes);
    runs_[run->run.get()] = run;
    if (spans_.back().queued) {
        spans_.back().runs.push_back(run);
        live_.arrivals.add(run, nowNs - 1);
        // Deliveries are counted through this very moment already: its frames
        // of the moment join them before any checkpoint says so.
        if (live_.deliveredThroughNs >= nowNs) {
            advance(nowNs);
        }
        fold();
        return;
    }
    // What reached the switch before the start's moment belongs to the span
    // that ends; the start's moment is the next one's, so that a frame of the
    // new run at that very moment queues behind one of the old.
    const long long boundary = nowNs - 1;
    const std::shared_ptr<const LineRun> old = spans_.back().flowing;
    const bool oldDone = !old || old->doneBy(boundary);
    Span next;
    next.fromNs = boundary;
    next.base = flowed(spans_.back(), boundary);
    const Wide freeAt = freeAtIn(spans_.back(), boundary);
    if (oldDone && run->spaced && freeAt <= run->earliestAtSwitchNs(0) * speedBps_) {
        next.flowing = run;
        next.flowBase.assign(slots_.size(), RxCounters{});
        next.freeAtStart = freeAt;
    } else {
        next.queued = true;
        if (!oldDone) {
            next.runs.push_back(old);
        }
        next.runs.push_back(run);
        next.checkpoints.push_back(Checkpoint{boundary, freeAt, nextOrder_, boundary, next.base, {}});
        resetLive();
        live_.freeAt = freeAt;
        live_.delivered = next.base;
        live_.deliveredThroughNs = boundary;
        live_.chunk.assign(slots_.size(), RxExtremes{});
        for (const auto& taking : next.runs) {
            live_.arrivals.add(taking, boundary);
        }
    }
    spans_.push_back(std::move(next));
    fold();
}

void ReceiveLine::endRun(const StreamRun* run, long long nowNs)
{
    if (const auto found = runs_.find(run); found != runs_.end()) {
        if (const std::shared_ptr<LineRun> line = found->second.lock()) {
            line->endedNs = line->endedNs ? std::min(*line->endedNs, nowNs) : nowNs;
        }
        runs_.erase(found);
    }
}

// ---- Frames one by one -------------------------------------------------------

bool ReceiveLine::takers(const LineRun& run, std::size_t frame, long long switchNs, std::vector<Slot>& own) const
{
    const PlannedFrame& planned = *run.run->frames[frame];
    const std::vector<Slot>& all = run.slots[frame];
    own.clear();
    if (!anyGone_ && !planned.hearing) {
        return false;
    }
    for (const Slot slot : all) {
        const SlotState& state = slots_[slot];
        if ((state.goneNs && *state.goneNs < switchNs) ||
            (planned.hearing && !HearsAt(planned, state.port, switchNs, switchNs))) {
            continue;
        }
        own.push_back(slot);
    }
    return own.size() != all.size();
}

bool ReceiveLine::decide(const SwitchFrame& frame, Wide& freeAt, Taken& taken) const
{
    taken.portNs = 0;
    taken.switchNs = frame.switchNs;
    taken.run = frame.run;
    taken.packet = frame.packet;
    taken.frame = frame.frame;
    taken.dropped = false;
    taken.filtered = takers(*frame.run, frame.frame, frame.switchNs, taken.own);
    if (taken.filtered && taken.own.empty()) {
        return false;
    }
    if (!taken.filtered) {
        taken.own.clear();
    }
    taken.bytes = SizeOf(*frame.run->run->frames[frame.frame], frame.use);
    const Wide arrival = Wide(frame.switchNs) * speedBps_;
    const Wide start = std::max(arrival, freeAt);
    const Wide wire = OnTheLine(taken.bytes);
    if (start > arrival && start - arrival + wire > queueScaled_) {
        taken.dropped = true;
        return true;
    }
    taken.portNs = CeilLineNs(start, speedBps_);
    freeAt = start + wire;
    return true;
}

void ReceiveLine::addTaken(const Taken& taken, std::vector<RxCounters>* counters,
                           std::vector<RxExtremes>* extremes) const
{
    if (!taken.run->counted) {
        return;
    }
    const bool broadcast = taken.run->run->frames[taken.frame]->broadcast;
    for (const Slot slot : taken.slots()) {
        if (counters != nullptr) {
            if (counters->size() <= slot) {
                counters->resize(slot + 1);
            }
            RxCounters& into = (*counters)[slot];
            (broadcast ? into.broadcastPackets : into.unicastPackets) += 1;
            (broadcast ? into.broadcastBytes : into.unicastBytes) += taken.bytes;
        }
        if (extremes != nullptr) {
            if (extremes->size() <= slot) {
                extremes->resize(slot + 1);
            }
            RxExtremes& into = (*extremes)[slot];
            (broadcast ? into.broadcast : into.unicast)
                .merge(ReceiveExtremes{taken.portNs, taken.portNs, taken.bytes, taken.bytes});
        }
    }
}

bool ReceiveLine::takeLive(const SwitchFrame& frame)
{
    ++live_.sinceCheckpoint;
    live_.lastSwitchNs = frame.switchNs;
    Taken& taken = live_.deciding;
    if (!decide(frame, live_.freeAt, taken)) {
        return false;
    }
    if (!taken.dropped) {
        if (watched_.watched(taken.run->run.get())) {
            watched_.keep(CarriedFrame{taken.run->run.get(), taken.packet, taken.switchNs, taken.portNs});
        }
        const Wide wire = OnTheLine(taken.bytes);
        live_.queue.push(taken, live_.freeAt - wire, wire);
    }
    return taken.dropped;
}

long long ReceiveLine::droppedBefore(Wide freeAt, long long untilNs) const
{
    // A frame reaching the switch at t is dropped when t * speed < freeAt
    // and freeAt - t * speed + its time on the line > the queue.
    if (smallestBytes_ == LLONG_MAX) {
        return LLONG_MIN;
    }
    const Wide bound = std::min(freeAt, freeAt + OnTheLine(smallestBytes_) - queueScaled_);
    if (bound <= 0) {
        return LLONG_MIN;
    }
    return std::min(CeilDivide(bound, speedBps_), untilNs == LLONG_MAX ? untilNs : untilNs + 1);
}

void ReceiveLine::deliverLive(long long untilNs)
{
    while (!live_.queue.empty() && live_.queue.frontPortNs() <= untilNs) {
        if (!live_.lastDelivered) {
            live_.lastDelivered.emplace();
        }
        live_.queue.popInto(*live_.lastDelivered);
        addTaken(*live_.lastDelivered, &live_.delivered, &live_.chunk);
    }
    live_.deliveredThroughNs = std::max(live_.deliveredThroughNs, untilNs);
}

void ReceiveLine::checkpointLive(long long atNs)
{
    deliverLive(atNs);
    // The frames delivered by then may reach beyond the moment: an earlier
    // advance went further, and no frame came between.
    Span& span = spans_.back();
    span.checkpoints.push_back(
        Checkpoint{atNs, live_.freeAt, nextOrder_, live_.deliveredThroughNs, live_.delivered, std::move(live_.chunk)});
    live_.chunk.assign(slots_.size(), RxExtremes{});
    live_.sinceCheckpoint = 0;
    live_.arrivals.dropSpent(atNs);
    fold();
}

bool ReceiveLine::flowFrom(const Checkpoint& checkpoint)
{
    if (!live_.queue.empty()) {
        return false;
    }
    const std::vector<const LineRun*> live = live_.arrivals.live(checkpoint.atNs);
    if (live.size() > 1) {
        return false;
    }
    // What the queue delivered ends by then; the run's frames still to come
    // reach the switch after it.
    const long long fromNs = checkpoint.throughNs;
    Span next;
    next.fromNs = fromNs;
    next.base = live_.delivered;
    next.freeAtStart = live_.freeAt;
    if (live.size() == 1) {
        const LineRun* run = live.front();
        if (!run->spaced || live_.freeAt > live_.arrivals.earliestNext(run) * speedBps_) {
            return false;
        }
        for (const auto& taking : spans_.back().runs) {
            if (taking.get() == run) {
                next.flowing = taking;
            }
        }
        if (!next.flowing) {
            return false;
        }
        next.flowBase = heard(*run, fromNs);
    }
    spans_.push_back(std::move(next));
    resetLive();
    return true;
}

void ReceiveLine::advance(long long untilNs)
{
    // At the moment already decided, a run started since may have frames to add.
    if (untilNs < headNs_) {
        return;
    }
    headNs_ = untilNs;
    if (!spans_.back().queued) {
        return;
    }
    SwitchFrame& frame = live_.arriving;
    while (live_.arrivals.next(untilNs, frame)) {
        if (live_.sinceCheckpoint >= kCheckpointFrames && live_.lastSwitchNs && frame.switchNs > *live_.lastSwitchNs) {
            checkpointLive(*live_.lastSwitchNs);
            if (flowFrom(spans_.back().checkpoints.back())) {
                return; // the frame, and every later one, flows freely
            }
        }
        // Those that come while the queue has no room go without a look:
        // a line filled by a faster sender drops most of what it hears.
        if (takeLive(frame)) {
            live_.sinceCheckpoint += live_.arrivals.passOver(droppedBefore(live_.freeAt, untilNs));
        }
    }
    deliverLive(untilNs);
}

std::size_t ReceiveLine::replayStart(const Span& span, long long afterNs) const
{
    const auto& checkpoints = span.checkpoints;
    // A frame delivered after `afterNs` reached the switch after the
    // longest wait before it.
    const Wide from = Wide(afterNs) - maxWaitNs_;
    std::size_t start = 0;
    for (std::size_t low = 0, high = checkpoints.size(); low < high;) {
        const std::size_t middle = (low + high) / 2;
        if (checkpoints[middle].atNs <= from) {
            start = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return start;
}

// ---- Counting ----------------------------------------------------------------

const ReceiveLine::Span& ReceiveLine::spanAt(long long atNs) const
{
    // The last span that began before the moment.
    auto found =
        std::partition_point(spans_.begin(), spans_.end(), [atNs](const Span& span) { return span.fromNs < atNs; });
    return found == spans_.begin() ? spans_.front() : *std::prev(found);
}

RxCounters ReceiveLine::heardAt(const LineRun& run, Slot slot, long long atNs) const
{
    RxCounters counts;
    if (!run.counted) {
        return counts;
    }
    const StreamRun& plan = *run.run;
    long long until = atNs;
    if (const std::optional<long long> ends = run.endsNs()) {
        until = std::min(until, *ends);
    }
    for (std::size_t index = 0; index < plan.frames.size(); ++index) {
        if (Holds(run.slots[index], slot)) {
            counts += AsCounters(*plan.frames[index], Heard(plan, index, until, atNs, slots_[slot].port, atNs));
        }
    }
    return counts;
}

std::vector<RxCounters> ReceiveLine::heard(const LineRun& run, long long atNs) const
{
    std::vector<RxCounters> counts(slots_.size());
    for (Slot slot = 0; slot < slots_.size(); ++slot) {
        counts[slot] = heardAt(run, slot, atNs);
    }
    return counts;
}

std::vector<RxCounters> ReceiveLine::flowed(const Span& span, long long atNs) const
{
    std::vector<RxCounters> counts(slots_.size());
    for (Slot slot = 0; slot < slots_.size(); ++slot) {
        counts[slot] = At(span.base, slot);
        if (span.flowing) {
            counts[slot] += heardAt(*span.flowing, slot, atNs);
            counts[slot] -= At(span.flowBase, slot);
        }
    }
    return counts;
}

Wide ReceiveLine::freeAtIn(const Span& span, long long atNs) const
{
    Wide freeAt = span.freeAtStart;
    if (!span.flowing) {
        return freeAt;
    }
    const LineRun& line = *span.flowing;
    const StreamRun& plan = *line.run;
    const Wide longest = MaxExtraDelay(plan) + CeilDivide(OnTheLine(line.largestBytes), speedBps_);
    std::vector<Slot> own;
    // Its frames reach the switch in the order they leave: the last one by
    // the moment is the one the line may still carry.
    for (long long packet = line.sentBy(Clamp(Wide(atNs) - BaseDelay(plan.link))) - 1; packet >= 0; --packet) {
        const Wide earliest = line.earliestAtSwitchNs(packet);
        if (earliest + longest <= atNs) {
            break; // carried by then, and every frame before it
        }
        const auto [index, use] = TemplateAndUse(plan, packet);
        if (line.slots[index].empty() || (plan.withheld && plan.withheld(packet)) || Lost(plan, index, use)) {
            continue;
        }
        const Wide at = earliest + ExtraDelay(plan, index, use);
        if (at > atNs || (takers(line, index, Clamp(at), own) && own.empty())) {
            continue;
        }
        return std::max(freeAt, at * speedBps_ + OnTheLine(SizeOf(*plan.frames[index], use)));
    }
    return freeAt;
}

RxCounters ReceiveLine::delivered(Slot slot, long long atNs)
{
    advance(atNs);
    const Span& span = spanAt(atNs);
    if (!span.queued) {
        RxCounters counts = At(span.base, slot);
        if (span.flowing) {
            counts += heardAt(*span.flowing, slot, atNs);
            counts -= At(span.flowBase, slot);
        }
        return counts;
    }
    if (&span == &spans_.back() && atNs >= headNs_) {
        return At(live_.delivered, slot);
    }
    const auto& checkpoints = span.checkpoints;
    auto checkpoint = std::partition_point(checkpoints.begin(), checkpoints.end(),
                                           [atNs](const Checkpoint& kept) { return kept.throughNs <= atNs; });
    if (checkpoint == checkpoints.begin()) {
        return At(checkpoint->delivered, slot); // folded away: the earliest kept
    }
    --checkpoint;
    if (checkpoint->throughNs == atNs) {
        return At(checkpoint->delivered, slot);
    }
    return pastDelivered(span, slot, atNs);
}

void ReceiveLine::extremesIn(const Span& span, Slot slot, long long lo, long long hi, RxExtremes& into)
{
    if (!span.queued) {
        if (!span.flowing || !span.flowing->counted) {
            return;
        }
        const LineRun& line = *span.flowing;
        const StreamRun& plan = *line.run;
        long long until = hi;
        if (const std::optional<long long> ends = line.endsNs()) {
            until = std::min(until, *ends);
        }
        for (std::size_t index = 0; index < plan.frames.size(); ++index) {
            if (Holds(line.slots[index], slot)) {
                const PlannedFrame& frame = *plan.frames[index];
                (frame.broadcast ? into.broadcast : into.unicast)
                    .merge(HeardExtremes(plan, index, until, lo, hi, slots_[slot].port, hi));
            }
        }
        return;
    }
    // Over (x, y]: worked out again frame by frame.
    const auto partly = [&](long long x, long long y) { pastExtremes(span, slot, x, y, into); };
    const auto chunk = [&](long long x, long long y, const RxExtremes& whole) {
        if (y <= lo || x >= hi) {
            return;
        }
        if (x >= lo && y <= hi) {
            MergeAll(into, whole);
        } else {
            partly(std::max(x, lo), std::min(y, hi));
        }
    };
    const auto& checkpoints = span.checkpoints;
    for (std::size_t n = 1; n < checkpoints.size(); ++n) {
        chunk(checkpoints[n - 1].throughNs, checkpoints[n].throughNs, At(checkpoints[n].chunk, slot));
    }
    if (&span == &spans_.back()) {
        chunk(checkpoints.back().throughNs, headNs_, At(live_.chunk, slot));
    }
}

RxExtremes ReceiveLine::extremes(Slot slot, long long afterNs, long long byNs)
{
    advance(byNs);
    RxExtremes result;
    if (afterNs < foldedThroughNs_) {
        result = slots_[slot].folded;
    }
    for (std::size_t k = 0; k < spans_.size(); ++k) {
        const long long to = k + 1 < spans_.size() ? spans_[k + 1].fromNs : LLONG_MAX;
        const long long lo = std::max(afterNs, spans_[k].fromNs);
        const long long hi = std::min(byNs, to);
        if (lo < hi) {
            extremesIn(spans_[k], slot, lo, hi, result);
        }
    }
    return result;
}

void ReceiveLine::restart(Slot slot, long long afterNs)
{
    advance(afterNs);
    slots_[slot].restartNs = afterNs;
    slots_[slot].folded = {};
}

// ---- Folding -----------------------------------------------------------------

long long ReceiveLine::reach() const
{
    if (!reach_) {
        return LLONG_MIN;
    }
    // A line nobody can read any more keeps nothing.
    long long earliest = LLONG_MAX;
    for (const SlotState& slot : slots_) {
        if (!slot.goneNs) {
            earliest = std::min(earliest, reach_(slot.port));
        }
    }
    return earliest;
}

void ReceiveLine::fold()
{
    const long long reachNs = reach();
    if (reachNs <= foldedThroughNs_) {
        return;
    }
    // Each port keeps the times and sizes since its counters restarted.
    const auto foldInto = [this](const Span& span, long long x, long long y) {
        for (Slot slot = 0; slot < slots_.size(); ++slot) {
            const long long lo = std::max(x, slots_[slot].restartNs);
            if (lo < y) {
                extremesIn(span, slot, lo, y, slots_[slot].folded);
            }
        }
    };
    while (spans_.size() > 1 && spans_[1].fromNs <= reachNs) {
        foldInto(spans_[0], spans_[0].fromNs, spans_[1].fromNs);
        foldedThroughNs_ = spans_[1].fromNs;
        spans_.pop_front();
    }
    Span& first = spans_.front();
    if (first.queued && first.checkpoints.size() > 1) {
        auto& checkpoints = first.checkpoints;
        const auto byReach =
            std::partition_point(checkpoints.begin(), checkpoints.end(),
                                 [reachNs](const Checkpoint& kept) { return kept.throughNs <= reachNs; });
        // A reader of the reach replays from the checkpoint before it.
        const std::size_t keep = byReach == checkpoints.begin() ? 0 : replayStart(first, std::prev(byReach)->throughNs);
        if (keep > 0) {
            foldInto(first, checkpoints.front().throughNs, checkpoints[keep].throughNs);
            foldedThroughNs_ = std::max(foldedThroughNs_, checkpoints[keep].throughNs);
            checkpoints.erase(checkpoints.begin(), checkpoints.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        const long long since = checkpoints.front().atNs;
        std::erase_if(first.runs, [since](const auto& run) { return run->doneBy(since); });
    }
    std::erase_if(runs_, [](const auto& entry) { return entry.second.expired(); });
}

// ---- The receive hook ----------------------------------------------------------

void ReceiveLine::watch(const StreamRun* run)
{
    if (!watched_.watch(run)) {
        return;
    }
    // What waits in the queue, and what it delivered at this very moment,
    // which the receive hook may not have handed out yet. The queue keeps no
    // moment a frame reached the switch: it is worked out again.
    std::vector<CarriedFrame> frames;
    const auto keep = [&](const Taken& taken) {
        if (taken.run->run.get() == run) {
            frames.push_back(CarriedFrame{run, taken.packet, SwitchNsOf(*taken.run, taken.packet), taken.portNs});
        }
    };
    live_.queue.forEach(keep);
    if (live_.lastDelivered) {
        keep(*live_.lastDelivered);
    }
    watched_.keepAmong(frames);
}

void ReceiveLine::unwatch(const StreamRun* run) { watched_.unwatch(run); }

void ReceiveLine::resetLive()
{
    // The queue keeps its slots: a line that goes from queued to flowing and
    // back would otherwise grow them anew each time.
    EgressQueue queue = std::move(live_.queue);
    queue.clear();
    live_ = Live(speedBps_);
    live_.queue = std::move(queue);
}

} // namespace sim::traffic
