/*
 * Holds frames waiting for a line in compact form. Equal frames of one run that follow each other
 * without a gap share a stretch, which keeps the first frame whole and, for the rest, only the
 * step in packet number. Popping rebuilds each frame from the first one, its place in the stretch
 * and the running packet number.
 */
#include "sim/traffic/EgressQueue.h"

#include <limits>
#include <utility>

namespace sim::traffic {

namespace {

// Steps of frames taken out that a stretch erases at once, at the least.
constexpr std::size_t kStepsErasedAtLeast = 4096;

} // namespace

// The caller supplies the packet number, since steps alone give only differences. The time is
// computed from the stretch's start, not from the previous frame, so rounding up doesn't add up
// along the stretch.
void EgressQueue::Stretch::writeAt(std::size_t index, long long packet, long long speedBps, LineFrame& frame) const
{
    if (index == 0) {
        frame = first;
        return;
    }
    frame.portNs = CeilLineNs(firstStart + wire * static_cast<long long>(index), speedBps);
    frame.switchNs = first.switchNs;
    frame.run = first.run;
    frame.packet = packet;
    frame.frame = first.frame;
    frame.bytes = first.bytes;
    frame.dropped = false;
    frame.filtered = false;
    frame.own.clear();
}

void EgressQueue::push(const LineFrame& frame, Wide startScaled, Wide wireScaled)
{
    ++size_;
    if (!stretches_.empty()) {
        Stretch& last = stretches_.back();
        const long long step = frame.packet - last.backPacket;
        // A frame joins only if it starts exactly where the last one ends: with a start of 1000, a
        // wire time of 50 and three frames held, that is 1150. The step must also fit in 16 bits.
        const bool joins =
            !frame.filtered && !last.first.filtered && frame.run == last.first.run && frame.frame == last.first.frame &&
            frame.bytes == last.first.bytes && wireScaled == last.wire &&
            startScaled == last.firstStart + last.wire * static_cast<long long>(last.frames()) && step != 0 &&
            step >= std::numeric_limits<std::int16_t>::min() && step <= std::numeric_limits<std::int16_t>::max();
        if (joins) {
            last.steps.push_back(static_cast<std::int16_t>(step));
            last.backPacket = frame.packet;
            return;
        }
    }
    // The slot may hold an earlier stretch's data, so its steps and counts are reset.
    Stretch& added = stretches_.pushSlot();
    added.steps.clear();
    added.erased = 0;
    added.popped = 0;
    added.frontPacket = frame.packet;
    added.backPacket = frame.packet;
    added.first = frame; // into the slot's own storage
    added.firstStart = startScaled;
    added.wire = wireScaled;
}

// Uses the same formula as writeAt, so it tells the time the next pop will give. The queue must
// not be empty.
long long EgressQueue::frontPortNs() const
{
    const Stretch& front = stretches_.front();
    return front.popped == 0
               ? front.first.portNs
               : CeilLineNs(front.firstStart + front.wire * static_cast<long long>(front.popped), speedBps_);
}

LineFrame EgressQueue::pop()
{
    LineFrame frame;
    popInto(frame);
    return frame;
}

// Needs a queue that isn't empty. Unlike pop, it lets the caller reuse one frame's storage.
void EgressQueue::popInto(LineFrame& frame)
{
    Stretch& front = stretches_.front();
    front.writeAt(front.popped, front.frontPacket, speedBps_, frame);
    --size_;
    // A finished stretch has no further step to read, so this returns before stepTo.
    if (++front.popped == front.frames()) {
        stretches_.popFront();
        return;
    }
    front.frontPacket += front.stepTo(front.popped);
    // The steps of frames taken out go once they are most of what is held.
    if (front.popped - 1 - front.erased >= kStepsErasedAtLeast &&
        2 * (front.popped - 1 - front.erased) >= front.steps.size()) {
        const std::size_t gone = front.popped - 1 - front.erased;
        front.steps.erase(front.steps.begin(), front.steps.begin() + static_cast<std::ptrdiff_t>(gone));
        front.erased += gone;
    }
}

// Includes steps already used but not yet erased, so it measures storage, not waiting frames.
std::size_t EgressQueue::stepsHeld() const
{
    std::size_t held = 0;
    for (std::size_t place = 0; place < stretches_.size(); ++place) {
        held += stretches_.at(place).steps.size();
    }
    return held;
}

} // namespace sim::traffic
