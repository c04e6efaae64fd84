#pragma once

// What a receive line decided of the frames of the runs the receive hook
// follows (sim/traffic/ArrivalFeed.h): per run, by packet, when each arrived
// at the line's ports or that the queue dropped it, kept until the hook has
// asked. A run's frames are decided nearly in packet order (the link's
// jitter and reordering stir them no further than its spread), so each run
// keeps a window of packets in a ring: taking a frame and asking for one cost
// an index, not a hash or an allocation, and what is held stays within the
// packets of the link's spread and of one slice of a delivery.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "sim/traffic/ReusedRing.h"

namespace sim {
struct StreamRun;
}

namespace sim::traffic {

class FrameFates {
public:
    // Starts keeping what is decided of `run`'s frames (again); whether it
    // was not kept already.
    bool watch(const StreamRun* run);
    void unwatch(const StreamRun* run);
    bool watched(const StreamRun* run) const { return find(run) != nullptr; }
    // Whether any run's frames are kept from now on.
    bool watching() const
    {
        return std::any_of(runs_.begin(), runs_.end(), [](const Run& kept) { return kept.watched; });
    }

    // Packet `packet` of a watched run (others are ignored), which reached
    // the switch at `switchNs`, arrived at the line's ports at `portNs`, or
    // was dropped (none). The first word on a packet holds.
    // (By reference: an optional passed by value is built in memory and
    // stalls the call as it is read back.)
    void keep(const StreamRun* run, long long packet, long long switchNs, const std::optional<long long>& portNs);
    // What was kept of the packet: none when nothing was; a present none when
    // it was dropped.
    std::optional<std::optional<long long>> fate(const StreamRun* run, long long packet) const
    {
        const long long portNs = keptPortNs(run, packet);
        if (portNs == kUndecided) {
            return std::nullopt;
        }
        return portNs == kDropped ? std::optional<long long>() : std::optional<long long>(portNs);
    }
    // The same as a plain number, for the per-frame paths: kUndecided when
    // nothing was kept, kDropped when it was dropped.
    static constexpr long long kUndecided = LLONG_MIN;
    static constexpr long long kDropped = LLONG_MIN + 1;
    // Inline, the run asked last first: asked per frame the receive hook
    // looks at.
    long long keptPortNs(const StreamRun* run, long long packet) const
    {
        const Run* kept = last_ < runs_.size() && runs_[last_].run == run ? &runs_[last_] : findAny(run);
        if (kept == nullptr) {
            return kUndecided;
        }
        const auto offset = static_cast<unsigned long long>(packet - kept->firstPacket);
        // A packet before the first kept wraps to beyond the last.
        return offset < kept->byPacket.size() ? kept->byPacket.at(offset).portNs : kUndecided;
    }
    // Forgets what it kept of frames that reached the switch by `switchNs`;
    // a frame not decided yet and ahead of them in packet order may be
    // forgotten too (kept again when it is decided).
    void forgetThrough(long long switchNs);

    // Packets kept, for tests of what a line holds.
    std::size_t held() const;

private:
    struct Fate {
        long long switchNs = LLONG_MIN;
        long long portNs = kUndecided;
    };
    struct Run {
        const StreamRun* run = nullptr;
        bool watched = true;
        // Packets from `firstPacket` on.
        long long firstPacket = 0;
        ReusedRing<Fate> byPacket;
    };

    Run* find(const StreamRun* run);
    const Run* find(const StreamRun* run) const;
    // The run, watched or not (remembered as the last asked).
    const Run* findAny(const StreamRun* run) const;

    // Few runs are followed at once: a list searched in order, the last one
    // found first.
    std::vector<Run> runs_;
    mutable std::size_t last_ = 0;
};

} // namespace sim::traffic
