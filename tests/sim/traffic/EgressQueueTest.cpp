// A line's egress queue gives back every frame as it was queued, the moment
// it reaches the ports worked out exactly, while holding back-to-back frames
// of one run as one stretch of packet steps: what it holds follows the
// queue's depth, not what it carried.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/EgressQueue.h"
#include "sim/traffic/LineTime.h"

namespace sim::traffic {
namespace {

constexpr long long kSpeedBps = 1'000'000'000;
// Where a manual clock starts: line times there need 128 bits.
constexpr long long kStartNs = 1'700'000'000'000'000'000LL;

struct Queued {
    const LineRun* run;
    long long packet;
    long long bytes;
    // Line time after the frame before ends (ns times the speed); 0: back to back.
    long long idleScaled = 0;
    bool filtered = false;
};

Wide Wire(long long bytes) { return Wide(bytes + kLineOverheadBytes) * 8 * kNsPerSecond; }

// Queues `frames` one after the other from kStartNs; returns them as queued.
std::vector<LineFrame> Push(EgressQueue& queue, const std::vector<Queued>& frames, Wide& freeAt)
{
    std::vector<LineFrame> pushed;
    for (const Queued& queued : frames) {
        LineFrame frame;
        frame.run = queued.run;
        frame.packet = queued.packet;
        frame.bytes = queued.bytes;
        frame.filtered = queued.filtered;
        if (queued.filtered) {
            frame.own = {1};
        }
        const Wide start = freeAt + queued.idleScaled;
        frame.portNs = CeilLineNs(start, kSpeedBps);
        frame.switchNs = frame.portNs - 5;
        pushed.push_back(frame);
        queue.push(frame, start, Wire(queued.bytes));
        freeAt = start + Wire(queued.bytes);
    }
    return pushed;
}

void ExpectSameFrame(const LineFrame& got, const LineFrame& want)
{
    EXPECT_EQ(got.run, want.run);
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.portNs, want.portNs);
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_EQ(got.filtered, want.filtered);
    EXPECT_EQ(got.own, want.own);
    EXPECT_LE(got.switchNs, got.portNs);
}

TEST(EgressQueueTest, FramesComeOutAsTheyWentInAndBackToBackOnesOfOneRunAreOneStretch)
{
    LineRun one;
    LineRun other;
    struct Row {
        std::string name;
        std::vector<Queued> frames;
        std::size_t stretches;
    };
    const std::vector<Row> rows = {
        {"one run back to back, steps up and down",
         {{&one, 10, 60}, {&one, 20, 60}, {&one, 19, 60}, {&one, 30, 60}, {&one, 31, 60}},
         1},
        {"a step beyond two bytes", {{&one, 0, 60}, {&one, 40'000, 60}, {&one, 40'001, 60}}, 2},
        {"two runs in turn", {{&one, 0, 60}, {&other, 0, 60}, {&one, 1, 60}}, 3},
        {"another size", {{&one, 0, 60}, {&one, 1, 100}, {&one, 2, 100}}, 2},
        {"the line idle between", {{&one, 0, 60}, {&one, 1, 60, 7}, {&one, 2, 60}}, 2},
        {"a frame only some ports take", {{&one, 0, 60}, {&one, 1, 60, 0, true}, {&one, 2, 60}}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EgressQueue queue(kSpeedBps);
        Wide freeAt = Wide(kStartNs) * kSpeedBps;
        const std::vector<LineFrame> pushed = Push(queue, row.frames, freeAt);
        EXPECT_EQ(queue.stretches(), row.stretches);
        ASSERT_EQ(queue.size(), pushed.size());
        std::vector<LineFrame> visited;
        queue.forEach([&](const LineFrame& frame) { visited.push_back(frame); });
        ASSERT_EQ(visited.size(), pushed.size());
        for (std::size_t n = 0; n < pushed.size(); ++n) {
            ExpectSameFrame(visited[n], pushed[n]);
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.frontPortNs(), pushed[n].portNs);
            ExpectSameFrame(queue.pop(), pushed[n]);
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(EgressQueueTest, AQueueThatNeverEmptiesHoldsItsDepthNotWhatItCarried)
{
    LineRun run;
    EgressQueue queue(kSpeedBps);
    Wide freeAt = Wide(kStartNs) * kSpeedBps;
    constexpr long long kDepth = 10'000;
    constexpr long long kCarried = 1'000'000;
    std::vector<LineFrame> inFlight;
    long long packet = 0;
    std::size_t mostHeld = 0;
    std::size_t popped = 0;
    for (long long n = 0; n < kCarried; ++n) {
        // Every tenth packet gets in, as when the queue is full.
        packet += 9 + n % 3;
        const std::vector<LineFrame> pushed = Push(queue, {{&run, packet, 60}}, freeAt);
        inFlight.push_back(pushed.front());
        if (n >= kDepth) {
            ExpectSameFrame(queue.pop(), inFlight[popped++]);
        }
        mostHeld = std::max(mostHeld, queue.stepsHeld());
    }
    EXPECT_EQ(queue.stretches(), 1u);
    EXPECT_EQ(queue.size(), static_cast<std::size_t>(kDepth));
    EXPECT_LT(mostHeld, static_cast<std::size_t>(4 * kDepth));
}

// Stretches of one frame (runs in turn) and long ones come and go in every
// order of filling and draining: the stretches' slots are used again, one
// that held a long stretch among them, and each frame comes out as it went in.
TEST(EgressQueueTest, StretchesThatComeAndGoInEveryOrderGiveBackWhatWentIn)
{
    LineRun one;
    LineRun other;
    EgressQueue queue(kSpeedBps);
    Wide freeAt = Wide(kStartNs) * kSpeedBps;
    std::vector<LineFrame> inFlight;
    std::size_t popped = 0;
    long long packet = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<Queued> frames;
        const long long inTurn = round % 7 + 1;
        for (long long n = 0; n < inTurn; ++n) {
            frames.push_back({n % 2 == 0 ? &one : &other, ++packet, 60});
        }
        if (round % 5 == 0) {
            for (long long n = 0; n < 100; ++n) {
                frames.push_back({&one, ++packet, 100});
            }
        }
        for (const LineFrame& frame : Push(queue, frames, freeAt)) {
            inFlight.push_back(frame);
        }
        for (int n = 0; n < round % 11 && !queue.empty(); ++n) {
            ExpectSameFrame(queue.pop(), inFlight[popped++]);
        }
        ASSERT_EQ(queue.size(), inFlight.size() - popped);
    }
    while (!queue.empty()) {
        ExpectSameFrame(queue.pop(), inFlight[popped++]);
    }
    EXPECT_EQ(popped, inFlight.size());
    EXPECT_EQ(queue.stretches(), 0u);
}

// A line cleared for a new span keeps its queue's slots (unless a deep queue
// left many): what it held before is gone, whatever the slots still hold.
TEST(EgressQueueTest, AClearedQueueHoldsOnlyWhatIsQueuedAfter)
{
    LineRun one;
    LineRun other;
    for (const long long held : {3LL, 5000LL}) {
        SCOPED_TRACE(held);
        EgressQueue queue(kSpeedBps);
        Wide freeAt = Wide(kStartNs) * kSpeedBps;
        std::vector<Queued> before;
        for (long long packet = 0; packet < held; ++packet) {
            before.push_back({packet % 2 == 0 ? &one : &other, packet, 60}); // a stretch each
        }
        Push(queue, before, freeAt);
        queue.pop();
        queue.clear();
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.stretches(), 0u);

        const std::vector<LineFrame> after =
            Push(queue, {{&other, 7, 80}, {&other, 8, 80}, {&one, 9, 60, 1000}, {&other, 10, 80, 0, true}}, freeAt);
        EXPECT_EQ(queue.size(), after.size());
        EXPECT_EQ(queue.frontPortNs(), after.front().portNs);
        for (const LineFrame& frame : after) {
            ExpectSameFrame(queue.pop(), frame);
        }
        EXPECT_TRUE(queue.empty());
    }
}

} // namespace
} // namespace sim::traffic
