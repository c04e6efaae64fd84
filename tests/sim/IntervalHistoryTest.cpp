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

// A read limited to a few totals per turn keeps what it read and asks to go on
// later until the buffer is complete; each run of the same request lists what
// one unlimited read lists, for every object of a batch, however many runs it
// took and whichever object was complete first.
TEST(IntervalHistoryTurnsTest, AReadInTurnsListsWhatOneReadLists)
{
    const auto totalAt = [](long long atNs) { return (atNs - kOriginNs) / 1000; };
    const auto minus = [](long long total, long long before) { return total - before; };
    const auto sampleOf = [](long long counts, long long atNs) { return Sample(atNs, counts); };
    const long long now = kOriginNs + 100 * kIntervalNs + 300000;
    constexpr long long kBuffer = 60;

    IntervalSampler<long long> whole;
    whole.startAt(kOriginNs, 0);
    const auto expected = SampleHistory<Sample>(whole.boundaries, kOriginNs, now, kIntervalNs, kBuffer, totalAt, minus,
                                                sampleOf, whole.listedThroughFor(1, 1), RunningSample::Omitted);
    ASSERT_EQ(expected.interval.size(), 60u);

    // Two objects read together by one request of connection 1; the first is
    // already complete, and has been read before by another request.
    IntervalSampler<long long> ready;
    ready.startAt(kOriginNs, 0);
    SampleHistory<Sample>(ready.boundaries, kOriginNs, kOriginNs + 40 * kIntervalNs, kIntervalNs, kBuffer, totalAt,
                          minus, sampleOf, ready.listedThroughFor(1, 7), RunningSample::Omitted);
    const auto readyBefore = ready.listedThrough[1];
    const auto readyExpected =
        SampleHistory<Sample>(ready.boundaries, kOriginNs, now, kIntervalNs, kBuffer, totalAt, minus, sampleOf,
                              ready.listedThroughFor(1, 8), RunningSample::Omitted);
    ready.listedThrough[1] = readyBefore;
    ready.lastRead.clear();

    IntervalSampler<long long> fresh;
    fresh.startAt(kOriginNs, 0);
    long long totalsRead = 0;
    const auto countedTotalAt = [&](long long atNs) {
        ++totalsRead;
        return totalAt(atNs);
    };
    constexpr long long kPerTurn = 7;
    constexpr std::uint64_t kRequest = 9;
    int runs = 0;
    for (;;) {
        ++runs;
        ASSERT_LT(runs, 100);
        const long long before = totalsRead;
        try {
            const auto first =
                SampleHistory<Sample>(ready.boundaries, kOriginNs, now, kIntervalNs, kBuffer, totalAt, minus, sampleOf,
                                      ready.listedThroughFor(1, kRequest), RunningSample::Omitted, kPerTurn);
            const auto second =
                SampleHistory<Sample>(fresh.boundaries, kOriginNs, now, kIntervalNs, kBuffer, countedTotalAt, minus,
                                      sampleOf, fresh.listedThroughFor(1, kRequest), RunningSample::Omitted, kPerTurn);
            EXPECT_LE(totalsRead - before, kPerTurn);
            EXPECT_EQ(first.interval, readyExpected.interval);
            EXPECT_EQ(first.cumulative, readyExpected.cumulative);
            EXPECT_EQ(second.interval, expected.interval);
            EXPECT_EQ(second.cumulative, expected.cumulative);
            break;
        } catch (const ServeLater&) {
            EXPECT_EQ(totalsRead - before, kPerTurn);
        }
    }
    EXPECT_EQ(runs, (60 + kPerTurn - 1) / kPerTurn);
    // The next request lists nothing twice.
    const auto next = SampleHistory<Sample>(fresh.boundaries, kOriginNs, now, kIntervalNs, kBuffer, totalAt, minus,
                                            sampleOf, fresh.listedThroughFor(1, kRequest + 1), RunningSample::Omitted);
    EXPECT_TRUE(next.interval.empty());
}

} // namespace
} // namespace sim
