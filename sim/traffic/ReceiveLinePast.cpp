// Past moments of a queued span, worked out again frame by frame.
//
// A reader of the past (a port history taking its boundaries one after the
// other, each with the counts at its moment and the times and sizes of its
// interval) asks for moments that mostly follow each other. Working each one
// out again from a checkpoint would decide, every time, all the frames that
// may still have been queued then: a full queue's worth of arrivals (4.2 ms
// of a 10 Gbit/s sender into a 1 Gbit/s port's default queue, some 60,000
// frames) for every question. The line keeps one walk instead: it goes
// forward from a checkpoint, stopping at each moment asked and at each
// checkpoint it passes, and keeps per stop each port's counts and the times
// and sizes since the stop before, so that a question about moments it
// stopped at is answered from what it kept, and one further on goes on from
// where it stands. A question it cannot answer (a moment it passed without
// stopping, or one so far ahead that a checkpoint nearer to it is cheaper)
// starts a new walk. A walk decides each frame as the line did (the same
// checkpoint state, the same runs), so its answers are those of the line.

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "sim/traffic/ReceiveLine.h"

namespace sim::traffic {

namespace {

// The stops a walk keeps: beyond them it forgets its oldest half (a history
// of the largest buffer asks a stop per boundary).
constexpr std::size_t kMostStops = 8192;

RxCounters CountsAt(const std::vector<RxCounters>& counters, Slot slot)
{
    return slot < counters.size() ? counters[slot] : RxCounters{};
}

void MergeSlot(RxExtremes& into, const std::vector<RxExtremes>& extremes, Slot slot)
{
    if (slot < extremes.size()) {
        into.unicast.merge(extremes[slot].unicast);
        into.broadcast.merge(extremes[slot].broadcast);
    }
}

} // namespace

struct ReceiveLine::PastWalk {
    // The span walked, and the runs the line had taken when the walk began:
    // a run taken since may have frames among those already decided.
    const Span* span = nullptr;
    long long spanFromNs = 0;
    std::uint64_t ordersKnown = 0;
    SwitchArrivals arrivals;
    Wide freeAt = 0;
    // Frames decided and not yet arrived by the latest stop.
    std::deque<Taken> pending;
    // The frame reaching the switch, and what is decided of it.
    SwitchFrame arriving;
    Taken deciding;
    // The stops, ascending; per stop, each slot's counts by then and the
    // times and sizes since the stop before (none for the first).
    std::vector<long long> stops;
    std::vector<std::vector<RxCounters>> countsAt;
    std::vector<std::vector<RxExtremes>> since;
    std::vector<RxCounters> counts;
    std::vector<RxExtremes> open;
    // When it was last used, in uses of the line's walks.
    std::uint64_t usedAt = 0;

    long long latestNs() const { return stops.back(); }
    // The index of the stop at `atNs`; none past the end.
    std::size_t stopAt(long long atNs) const
    {
        const auto found = std::lower_bound(stops.begin(), stops.end(), atNs);
        return found != stops.end() && *found == atNs ? static_cast<std::size_t>(found - stops.begin()) : stops.size();
    }
    // Whether it can tell about `atNs` now or by going on.
    bool reaches(long long atNs) const
    {
        return atNs >= stops.front() && (atNs >= latestNs() || stopAt(atNs) < stops.size());
    }
};

// Two walks: a history's boundary asks about its own moment and about the
// start of its interval, which lie apart where intervals are long.
struct ReceiveLine::PastWalks {
    std::array<std::unique_ptr<PastWalk>, 2> walks;
    std::uint64_t uses = 0;
};

ReceiveLine::~ReceiveLine() = default;

ReceiveLine::PastWalk& ReceiveLine::walkStoppingAt(const Span& span, long long fromNs, long long toNs)
{
    const auto& checkpoints = span.checkpoints;
    // The checkpoint a new walk would start from: the last one a moment
    // before `fromNs` is counted at, less the longest wait.
    const auto before = [&](long long atNs) {
        const auto found = std::partition_point(checkpoints.begin(), checkpoints.end(),
                                                [atNs](const Checkpoint& kept) { return kept.throughNs <= atNs; });
        return found == checkpoints.begin() ? checkpoints.begin() : std::prev(found);
    };
    const Checkpoint& counted = *before(fromNs);
    const Checkpoint& start = checkpoints[replayStart(span, counted.throughNs)];

    if (!past_) {
        past_ = std::make_unique<PastWalks>();
    }
    // The walk that answers with the fewest frames decided: one that already
    // stopped at both moments, else the one that stands furthest on.
    std::unique_ptr<PastWalk>* chosen = nullptr;
    for (std::unique_ptr<PastWalk>& each : past_->walks) {
        PastWalk* walk = each.get();
        if (walk == nullptr) {
            continue;
        }
        if (walk->stops.size() > kMostStops) {
            const auto half = static_cast<std::ptrdiff_t>(walk->stops.size() / 2);
            walk->stops.erase(walk->stops.begin(), walk->stops.begin() + half);
            walk->countsAt.erase(walk->countsAt.begin(), walk->countsAt.begin() + half);
            walk->since.erase(walk->since.begin(), walk->since.begin() + half);
            walk->since.front().clear();
        }
        const bool usable = walk->span == &span && walk->spanFromNs == span.fromNs && walk->ordersKnown == nextOrder_ &&
                            walk->reaches(fromNs) && walk->reaches(toNs) &&
                            // Going on costs the frames from where it stands; a
                            // new walk those from its checkpoint.
                            !(fromNs > walk->latestNs() && start.atNs > walk->latestNs());
        if (usable &&
            (chosen == nullptr || (toNs > (*chosen)->latestNs() && walk->latestNs() > (*chosen)->latestNs()))) {
            chosen = &each;
        }
    }
    PastWalk* walk = chosen != nullptr ? chosen->get() : nullptr;
    if (walk == nullptr) {
        // In place of the one used longest ago.
        std::unique_ptr<PastWalk>* spare = &past_->walks.front();
        for (std::unique_ptr<PastWalk>& each : past_->walks) {
            if (!each || (*spare && each->usedAt < (*spare)->usedAt)) {
                spare = &each;
                if (!each) {
                    break;
                }
            }
        }
        *spare = std::make_unique<PastWalk>();
        walk = spare->get();
        walk->span = &span;
        walk->spanFromNs = span.fromNs;
        walk->ordersKnown = nextOrder_;
        for (const auto& run : span.runs) {
            // A run taken after the checkpoint has every frame to come.
            walk->arrivals.add(run, run->order < start.ordersKnown ? start.atNs : run->addedNs - 1);
        }
        walk->freeAt = start.freeAt;
        // What arrives by the counted checkpoint is in its counts already.
        SwitchFrame& frame = walk->arriving;
        while (walk->arrivals.next(counted.throughNs, frame)) {
            ++pastFramesWalked_;
            Taken& decided = walk->deciding;
            const bool taken = decide(frame, walk->freeAt, decided);
            if (taken && !decided.dropped && decided.portNs > counted.throughNs) {
                walk->pending.push_back(decided);
            } else if (taken && decided.dropped) {
                walk->arrivals.passOver(droppedBefore(walk->freeAt, counted.throughNs));
            }
        }
        walk->stops.push_back(counted.throughNs);
        walk->counts = counted.delivered;
        walk->countsAt.push_back(walk->counts);
        walk->since.emplace_back();
    }
    walk->usedAt = ++past_->uses;

    // Goes on to `atNs`, stopping there.
    const auto stopAt = [&](long long atNs) {
        if (atNs <= walk->latestNs()) {
            return;
        }
        SwitchFrame& frame = walk->arriving;
        while (walk->arrivals.next(atNs, frame)) {
            ++pastFramesWalked_;
            Taken& decided = walk->deciding;
            const bool taken = decide(frame, walk->freeAt, decided);
            if (taken && !decided.dropped) {
                walk->pending.push_back(decided);
            } else if (taken) {
                walk->arrivals.passOver(droppedBefore(walk->freeAt, atNs));
            }
        }
        while (!walk->pending.empty() && walk->pending.front().portNs <= atNs) {
            addTaken(walk->pending.front(), &walk->counts, &walk->open);
            walk->pending.pop_front();
        }
        walk->stops.push_back(atNs);
        walk->countsAt.push_back(walk->counts);
        walk->since.push_back(std::move(walk->open));
        walk->open.clear();
    };
    // Stopping at the checkpoints passed on the way too: a later question
    // about a checkpoint's part of the span begins at one.
    for (const long long target : {fromNs, toNs}) {
        auto next = std::partition_point(
            checkpoints.begin(), checkpoints.end(),
            [latest = walk->latestNs()](const Checkpoint& kept) { return kept.throughNs <= latest; });
        for (; next != checkpoints.end() && next->throughNs < target; ++next) {
            stopAt(next->throughNs);
        }
        stopAt(target);
    }

    return *walk;
}

RxCounters ReceiveLine::pastDelivered(const Span& span, Slot slot, long long atNs)
{
    const PastWalk& walk = walkStoppingAt(span, atNs, atNs);
    return CountsAt(walk.countsAt[walk.stopAt(atNs)], slot);
}

void ReceiveLine::pastExtremes(const Span& span, Slot slot, long long afterNs, long long byNs, RxExtremes& into)
{
    const PastWalk& walk = walkStoppingAt(span, afterNs, byNs);
    const std::size_t to = walk.stopAt(byNs);
    for (std::size_t n = walk.stopAt(afterNs) + 1; n <= to; ++n) {
        MergeSlot(into, walk.since[n], slot);
    }
}

} // namespace sim::traffic
