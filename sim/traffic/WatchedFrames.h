#pragma once

// The frames a receive line carries of the runs the receive hook follows
// (sim/traffic/ArrivalFeed.h), kept from when the line takes them until the
// hook takes them out. The line carries its frames one after another, so
// they are kept in the order they arrive at its ports, which is the order
// the hook hands them out in: taking one in and out costs a slot of a ring,
// not a search, and a frame the line drops or that only passes through is
// never looked at again.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sim/traffic/ReusedRing.h"

namespace sim {
struct StreamRun;
}

namespace sim::traffic {

// A frame of a followed run, as the line carries it.
struct CarriedFrame {
    const StreamRun* run = nullptr;
    long long packet = 0;
    // When it reached the switch, and when it arrived at the line's ports.
    long long switchNs = 0;
    long long portNs = 0;
};

class WatchedFrames {
public:
    // Starts keeping `run`'s frames; whether it was not followed already.
    bool watch(const StreamRun* run);
    // Stops, and forgets the frames kept of it (the run may go, and a later
    // one take its place in memory).
    void unwatch(const StreamRun* run);
    // Whether any run is followed.
    bool watching() const { return !runs_.empty(); }
    // Inline, the run found last first: asked per frame the line takes.
    bool watched(const StreamRun* run) const
    {
        if (runs_.empty()) {
            return false;
        }
        if (runs_[last_] == run) {
            return true;
        }
        const auto found = std::find(runs_.begin(), runs_.end(), run);
        if (found == runs_.end()) {
            return false;
        }
        last_ = static_cast<std::size_t>(found - runs_.begin());
        return true;
    }

    // Keeps `frame` (of a followed run), which arrives at the ports no
    // earlier than every frame kept.
    void keep(const CarriedFrame& frame) { frames_.pushSlot() = frame; }
    // Keeps `frames`, which may arrive before frames kept already (they
    // waited in the queue when their run came to be followed).
    void keepAmong(const std::vector<CarriedFrame>& frames);
    // Hands `take` every frame kept that arrives at the ports by `untilNs`,
    // in arrival order, and forgets it.
    template <typename Take>
    void takeThrough(long long untilNs, Take&& take)
    {
        while (!frames_.empty() && frames_.front().portNs <= untilNs) {
            take(frames_.front());
            frames_.popFront();
        }
        frames_.releaseIfEmptyAbove(kSlotsKeptAtMost);
    }

    // Frames kept, for tests of what a line holds.
    std::size_t held() const { return frames_.size(); }

private:
    // Well above what a delivery's slice holds, which a drain every slice
    // would otherwise allocate anew each time.
    static constexpr std::size_t kSlotsKeptAtMost = 1 << 16;
    // Few runs are followed at once: a list searched in order.
    std::vector<const StreamRun*> runs_;
    mutable std::size_t last_ = 0;
    ReusedRing<CarriedFrame> frames_;
};

} // namespace sim::traffic
