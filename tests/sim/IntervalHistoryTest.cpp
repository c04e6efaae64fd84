// The history records the simulator builds: which samples a reply lists,
// read after read, for a counter that grows by one every microsecond.

#include "sim/IntervalHistory.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace sim {
namespace {

constexpr long long kIntervalNs = 1000000; // 1000 counts per interval
constexpr long long kOriginNs = 5000000;

// (timestamp, count) on the wire.
using Sample = std::pair<long long, long long>;

class IntervalHistoryTest : public ::testing::Test {
protected:
    // Reads at `nowNs`; `listedThrough` as the stream and frame samplers keep
    // it, or null as the port sampler reads.
    Korbalux::Communication::CounterHistory<Sample> ReadAt(long long nowNs, long long* listedThrough,
                                                           long long bufferLength = 4)
    {
        return SampleHistory<Sample>(
            boundaries, kOriginNs, nowNs, kIntervalNs, bufferLength,
            [](long long atNs) { return (atNs - kOriginNs) / 1000; },
            [](long long total, long long before) { return total - before; },
            [](long long counts, long long atNs) { return Sample(atNs, counts); }, listedThrough);
    }

    // The end of interval k, which stamps its samples.
    static long long End(long long k) { return kOriginNs + k * kIntervalNs; }

    std::map<long long, long long> boundaries{{0, 0}};
};

TEST_F(IntervalHistoryTest, EachReadListsTheIntervalsClosedSinceThePreviousOneAndTheRunningOne)
{
    long long listedThrough = 0;
    auto first = ReadAt(End(0) + 300000, &listedThrough);
    EXPECT_EQ(first.interval, (std::vector<Sample>{{End(1), 300}}));
    EXPECT_EQ(first.cumulative, (std::vector<Sample>{{End(1), 300}}));
    EXPECT_EQ(first.refreshTimestamp, End(0) + 300000);

    // The running interval of the previous read comes first, now closed.
    auto second = ReadAt(End(2) + 500000, &listedThrough);
    EXPECT_EQ(second.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 500}}));
    EXPECT_EQ(second.cumulative, (std::vector<Sample>{{End(1), 1000}, {End(2), 2000}, {End(3), 2500}}));

    // Within the same interval: the running one only.
    auto third = ReadAt(End(2) + 700000, &listedThrough);
    EXPECT_EQ(third.interval, (std::vector<Sample>{{End(3), 700}}));
    EXPECT_EQ(third.cumulative, (std::vector<Sample>{{End(3), 2700}}));
    EXPECT_EQ(listedThrough, 2);
}

TEST_F(IntervalHistoryTest, IntervalsThatLeftTheBufferBetweenReadsAreNotListed)
{
    long long listedThrough = 0;
    ReadAt(End(0) + 1, &listedThrough);
    // A buffer of four: three closed intervals (8, 9 and 10) and the running one.
    auto late = ReadAt(End(10) + 1000, &listedThrough);
    EXPECT_EQ(late.interval, (std::vector<Sample>{{End(8), 1000}, {End(9), 1000}, {End(10), 1000}, {End(11), 1}}));
    EXPECT_EQ(late.cumulative.front(), Sample(End(8), 8000));
}

TEST_F(IntervalHistoryTest, WithoutACursorEveryReadListsTheWholeBuffer)
{
    ReadAt(End(0) + 1000, nullptr);
    ReadAt(End(1) + 1000, nullptr);
    auto third = ReadAt(End(2) + 1000, nullptr);
    EXPECT_EQ(third.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 1}}));
    auto fourth = ReadAt(End(2) + 2000, nullptr);
    EXPECT_EQ(fourth.interval, (std::vector<Sample>{{End(1), 1000}, {End(2), 1000}, {End(3), 2}}));
}

} // namespace
} // namespace sim
