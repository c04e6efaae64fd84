// What a line carries of followed runs comes out in arrival order, each frame
// once and only up to the moment asked, and only of runs still followed.

#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic/WatchedFrames.h"

namespace sim::traffic {
namespace {

const StreamRun* const kRun = reinterpret_cast<const StreamRun*>(0x1000);
const StreamRun* const kOther = reinterpret_cast<const StreamRun*>(0x2000);

std::vector<long long> TakenThrough(WatchedFrames& frames, long long untilNs)
{
    std::vector<long long> arrivals;
    frames.takeThrough(untilNs, [&](const CarriedFrame& frame) { arrivals.push_back(frame.portNs); });
    return arrivals;
}

TEST(WatchedFramesTest, FramesComeOutInArrivalOrderEachOnceUpToTheMomentAsked)
{
    WatchedFrames frames;
    EXPECT_FALSE(frames.watching());
    EXPECT_TRUE(frames.watch(kRun));
    EXPECT_FALSE(frames.watch(kRun));
    EXPECT_TRUE(frames.watch(kOther));
    EXPECT_TRUE(frames.watched(kRun));
    EXPECT_TRUE(frames.watched(kOther));
    EXPECT_FALSE(frames.watched(nullptr));
    // Far more than a ring's first slots, so that it wraps and grows.
    for (long long packet = 0; packet < 5'000; ++packet) {
        frames.keep(CarriedFrame{packet % 2 == 0 ? kRun : kOther, packet, 10 * packet, 10 * packet + 7});
        if (packet % 1'000 == 999) {
            // Those of the 50 packets before are still to come.
            EXPECT_EQ(TakenThrough(frames, 10 * (packet - 50) + 7).size(), packet == 999 ? 950u : 1'000u);
        }
    }
    const std::vector<long long> rest = TakenThrough(frames, 10 * 4'999 + 7);
    ASSERT_EQ(rest.size(), 50u);
    for (std::size_t n = 0; n < rest.size(); ++n) {
        EXPECT_EQ(rest[n], 10 * static_cast<long long>(4'950 + n) + 7);
    }
    EXPECT_EQ(frames.held(), 0u);
}

TEST(WatchedFramesTest, FramesThatWaitedInTheQueueGoAmongThoseKeptInArrivalOrder)
{
    // A run followed while its frames wait in the queue: they arrive between
    // frames of a run followed before.
    WatchedFrames frames;
    frames.watch(kRun);
    frames.keep(CarriedFrame{kRun, 0, 0, 100});
    frames.keep(CarriedFrame{kRun, 1, 10, 300});
    frames.keep(CarriedFrame{kRun, 2, 20, 500});
    frames.watch(kOther);
    frames.keepAmong({CarriedFrame{kOther, 7, 5, 200}, CarriedFrame{kOther, 8, 15, 400}});
    frames.keep(CarriedFrame{kOther, 9, 25, 600});
    EXPECT_EQ(TakenThrough(frames, 450), (std::vector<long long>{100, 200, 300, 400}));
    EXPECT_EQ(TakenThrough(frames, 10'000), (std::vector<long long>{500, 600}));
}

TEST(WatchedFramesTest, ARunNoLongerFollowedLeavesNothingBehind)
{
    // Its frames go at once: a later run may take its place in memory.
    WatchedFrames frames;
    frames.watch(kRun);
    frames.watch(kOther);
    for (long long packet = 0; packet < 10; ++packet) {
        frames.keep(CarriedFrame{packet < 5 ? kRun : kOther, packet, packet, packet});
    }
    frames.unwatch(kRun);
    EXPECT_FALSE(frames.watched(kRun));
    EXPECT_TRUE(frames.watched(kOther));
    EXPECT_EQ(TakenThrough(frames, 100), (std::vector<long long>{5, 6, 7, 8, 9}));
    frames.unwatch(kOther);
    EXPECT_FALSE(frames.watching());
    EXPECT_TRUE(frames.watch(kRun));
    EXPECT_EQ(frames.held(), 0u);
}

} // namespace
} // namespace sim::traffic
