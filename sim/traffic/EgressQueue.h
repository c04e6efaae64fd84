#pragma once

// The frames waiting in a receive line's egress queue (sim/traffic/ReceiveLine.h),
// held as what they are rather than one by one: frames that wait are carried
// back to back, so a stretch of them of one run and template, of one size,
// is its first frame, when the line starts carrying it, and for each frame
// after only how far its packet index lies from the one before (two bytes).
// A queue of a gigabyte of 64-byte frames (some 12.8 million) holds some
// 26 MB, not a record per frame. Frames of several runs in turn, or ones only
// some of the template's ports take, start a new stretch.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/ReusedRing.h"
#include "sim/traffic/LineTime.h"
#include "sim/traffic/SwitchArrivals.h"

namespace sim::traffic {

// A port of a line, by its place there.
using Slot = std::size_t;

// A frame the line took: queued, or delivered at `portNs`.
struct LineFrame {
    long long portNs = 0;
    // When it reached the switch; for a frame out of the queue, a moment at
    // or before that (the queue does not keep it).
    long long switchNs = 0;
    const LineRun* run = nullptr;
    long long packet = 0;
    std::size_t frame = 0;
    long long bytes = 0;
    bool dropped = false;
    // The slots that take it, when fewer than its template reaches.
    bool filtered = false;
    std::vector<Slot> own;
    const std::vector<Slot>& slots() const { return filtered ? own : run->slots[frame]; }
};

class EgressQueue {
public:
    // `speedBps`: the line's (1 and up).
    explicit EgressQueue(long long speedBps) : speedBps_(speedBps) {}

    // Queues `frame`, which the line starts carrying at `startScaled` and
    // carries for `wireScaled` (both ns times the line's speed): at or after
    // the end of the frame queued before.
    void push(const LineFrame& frame, Wide startScaled, Wide wireScaled);
    bool empty() const { return size_ == 0; }
    // Empties it, keeping what it allocated for a later fill unless a deep
    // queue left more than a shallow one needs.
    void clear()
    {
        stretches_.clear();
        stretches_.releaseIfEmptyAbove(4096);
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    // When the earliest frame arrives at the ports; the queue is not empty.
    long long frontPortNs() const;
    // Takes the earliest frame out; the queue is not empty.
    LineFrame pop();
    // The same, written over `frame` (its storage reused): a frame handed back
    // by value is built with narrow stores and read back wide, which stalls.
    void popInto(LineFrame& frame);
    // For tests of what it holds: its stretches, and the packet steps they keep.
    std::size_t stretches() const { return stretches_.size(); }
    std::size_t stepsHeld() const;
    // Hands each queued frame to `visit`, the earliest first.
    template <typename Visit>
    void forEach(Visit&& visit) const;

private:
    struct Stretch {
        LineFrame first;
        Wide firstStart = 0;
        Wide wire = 0;
        // Packet index steps of the frames after the first, but for the
        // `erased` first ones (taken out long ago: a queue that never
        // empties holds its depth, not all it carried).
        std::vector<std::int16_t> steps;
        std::size_t erased = 0;
        // Frames taken out, and the packet index of the next one.
        std::size_t popped = 0;
        long long frontPacket = 0;
        // The packet index of the last frame.
        long long backPacket = 0;
        std::size_t frames() const { return 1 + erased + steps.size(); }
        // The step from frame `index` - 1 to frame `index` (1 and up).
        long long stepTo(std::size_t index) const { return steps[index - 1 - erased]; }
        // Writes frame `index` of the stretch, packet `packet`, over `frame`.
        void writeAt(std::size_t index, long long packet, long long speedBps, LineFrame& frame) const;
    };

    long long speedBps_;
    ReusedRing<Stretch> stretches_;
    std::size_t size_ = 0;
};

template <typename Visit>
void EgressQueue::forEach(Visit&& visit) const
{
    LineFrame frame;
    for (std::size_t place = 0; place < stretches_.size(); ++place) {
        const Stretch& stretch = stretches_.at(place);
        long long packet = stretch.frontPacket;
        for (std::size_t index = stretch.popped; index < stretch.frames(); ++index) {
            if (index > stretch.popped) {
                packet += stretch.stepTo(index);
            }
            stretch.writeAt(index, packet, speedBps_, frame);
            visit(std::as_const(frame));
        }
    }
}

} // namespace sim::traffic
