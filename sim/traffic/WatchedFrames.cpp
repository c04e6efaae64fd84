/*
 * Changes what is followed outside the per-frame path. unwatch and keepAmong both drain the ring
 * from the front and refill it, so the arrival order that takeThrough stops by is kept.
 */
#include "sim/traffic/WatchedFrames.h"

namespace sim::traffic {

bool WatchedFrames::watch(const StreamRun* run)
{
    if (std::find(runs_.begin(), runs_.end(), run) != runs_.end()) {
        return false;
    }
    runs_.push_back(run);
    return true;
}

void WatchedFrames::unwatch(const StreamRun* run)
{
    std::erase(runs_, run);
    // The erase may leave last_ past the end of the list, and watched() reads runs_[last_] without
    // a range check.
    last_ = 0;
    ReusedRing<CarriedFrame> kept;
    for (; !frames_.empty(); frames_.popFront()) {
        if (frames_.front().run != run) {
            kept.pushSlot() = frames_.front();
        }
    }
    frames_ = std::move(kept);
}

void WatchedFrames::keepAmong(const std::vector<CarriedFrame>& frames)
{
    std::vector<CarriedFrame> all;
    all.reserve(frames_.size() + frames.size());
    for (; !frames_.empty(); frames_.popFront()) {
        all.push_back(frames_.front());
    }
    all.insert(all.end(), frames.begin(), frames.end());
    // The line's frames arrive at distinct moments.
    std::stable_sort(all.begin(), all.end(),
                     [](const CarriedFrame& one, const CarriedFrame& other) { return one.portNs < other.portNs; });
    for (const CarriedFrame& frame : all) {
        frames_.pushSlot() = frame;
    }
}

} // namespace sim::traffic
