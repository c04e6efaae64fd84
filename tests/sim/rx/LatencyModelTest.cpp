// The latency analysers' arithmetic, without a server: reading a time stamp
// out of a frame, the statistics over the measured latencies, and the buckets
// of the histogram.

#include <cstdint>
#include <optional>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "communication/Exceptions.h"
#include "sim/rx/LatencyHistogram.h"
#include "sim/rx/LatencyStatistics.h"
#include "sim/rx/TimeStampTag.h"

namespace sim::rx {
namespace {

// A frame of `size` bytes whose `length` bytes at `position` from the end hold
// `value` big-endian.
std::vector<std::uint8_t> TaggedFrame(std::size_t size, std::size_t position, std::size_t length, std::uint64_t value)
{
    // The filler is not zero, so a read that strays outside the tag changes the value instead of
    // passing unnoticed.
    std::vector<std::uint8_t> frame(size, 0xAA);
    for (std::size_t i = 0; i < length; ++i) {
        // Writes the lowest byte last. With size 64, position 20 and length 8, i = 0 fills byte 51
        // and i = 7 fills byte 44. The position must be at least the length and at most the size,
        // or the index leaves the frame; a length above 8 would shift too far.
        frame[size - position + length - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return frame;
}

TEST(TimeStampTagRead, DefaultSettingsReadMicrosecondsFromTheLastEightBytes)
{
    // Microseconds become nanoseconds, so the value read is multiplied by 1000.
    EXPECT_EQ(ReadTimeStamp({}, TaggedFrame(64, 8, 8, 1700000000123456ULL)), 1700000000123456000LL);
}

TEST(TimeStampTagRead, SettingsDecideWhereAndHowTheTagIsRead)
{
    struct Case {
        std::string name;
        TimeStampTagSettings settings;
        std::vector<std::uint8_t> frame;
        std::optional<long long> expected;
    };
    TimeStampTagSettings tenNs;
    // The stored 12345 counts units of 10 ns and so has to read as 123450 ns.
    tenNs.format.format = packet::TagFormat::TenNanoseconds;
    TimeStampTagSettings at20;
    at20.position = 20;
    TimeStampTagSettings fourBytes;
    // Length and position change together: a four-byte tag at the very end starts four bytes from
    // it.
    fourBytes.metrics.length = 4;
    fourBytes.position = 4;
    TimeStampTagSettings sequence;
    sequence.format = {packet::SequenceNumber, 0};
    TimeStampTagSettings pastStart;
    // One more than the 64 bytes of the frame, so the tag would start before its first byte.
    pastStart.position = 65;
    TimeStampTagSettings insideTag;
    // An eight-byte tag starting seven bytes from the end would run one byte past it.
    insideTag.position = 7;
    // The last rows surround the 64-bit limit of 9223372036854775807 ns. 9223372036854775 us times
    // 1000 still fits, whereas one microsecond more does not and must give no value rather than a
    // wrapped one.
    const std::vector<Case> cases{
        {"ten-nanosecond units", tenNs, TaggedFrame(64, 8, 8, 12345), 123450},
        {"explicit position", at20, TaggedFrame(64, 20, 8, 7), 7000},
        {"shorter tag", fourBytes, TaggedFrame(64, 4, 4, 0xFFFFFFFF), 4294967295000LL},
        {"a sequence-number tag holds no time", sequence, TaggedFrame(64, 8, 8, 7), std::nullopt},
        {"position beyond the frame's start", pastStart, TaggedFrame(64, 8, 8, 7), std::nullopt},
        {"position closer to the end than the tag is long", insideTag, TaggedFrame(64, 8, 8, 7), std::nullopt},
        {"a time that does not fit in nanoseconds", TimeStampTagSettings{}, TaggedFrame(64, 8, 8, ~0ULL), std::nullopt},
        {"the latest time that fits", TimeStampTagSettings{}, TaggedFrame(64, 8, 8, 9'223'372'036'854'775ULL),
         9'223'372'036'854'775'000LL},
        {"a microsecond later", TimeStampTagSettings{}, TaggedFrame(64, 8, 8, 9'223'372'036'854'776ULL), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadTimeStamp(c.settings, c.frame), c.expected);
    }
}

TEST(TimeStampTagChecks, RefuseSettingsNoTransmitterWrites)
{
    // The highest accepted format number depends on the kind of tag: 2 for a time stamp, 1 for a
    // sequence number.
    EXPECT_NO_THROW(CheckFormat({packet::TimeStamp, 2}));
    EXPECT_NO_THROW(CheckFormat({packet::SequenceNumber, 1}));
    EXPECT_THROW(CheckFormat({packet::TimeStamp, 3}), Korbalux::Communication::InvalidConfig);
    EXPECT_THROW(CheckFormat({packet::SequenceNumber, 2}), Korbalux::Communication::InvalidConfig);
    // The first number may go up to 8 but not to 0 or 9, and the second may not be 0.
    EXPECT_NO_THROW(CheckMetrics({8, 1}));
    EXPECT_THROW(CheckMetrics({0, 1}), Korbalux::Communication::InvalidConfig);
    EXPECT_THROW(CheckMetrics({9, 1}), Korbalux::Communication::InvalidConfig);
    EXPECT_THROW(CheckMetrics({8, 0}), Korbalux::Communication::InvalidConfig);
    EXPECT_NO_THROW(CheckPosition(0));
    EXPECT_THROW(CheckPosition(-1), Korbalux::Communication::InvalidConfig);
}

TEST(LatencyStatistics, AConstantLatencyHasNoJitter)
{
    LatencyStatistics statistics;
    for (int i = 0; i < 1000; ++i) {
        // A thousand equal values give rounding errors a chance to build up, yet the jitter must
        // come out as exactly 0.
        statistics.add(5000);
    }
    EXPECT_EQ(statistics.measured(), 1000);
    EXPECT_EQ(statistics.minimumNs(), 5000);
    EXPECT_EQ(statistics.averageNs(), 5000);
    EXPECT_EQ(statistics.maximumNs(), 5000);
    EXPECT_EQ(statistics.jitterNs(), 0);
}

TEST(LatencyStatistics, SpreadGivesAverageAndStandardDeviation)
{
    LatencyStatistics statistics;
    // 2, 4, 4, 4, 5, 5, 7, 9 µs: mean 5 µs, population deviation 2 µs.
    for (long long us : {2, 4, 4, 4, 5, 5, 7, 9}) {
        statistics.add(us * 1000);
    }
    EXPECT_EQ(statistics.minimumNs(), 2000);
    EXPECT_EQ(statistics.averageNs(), 5000);
    EXPECT_EQ(statistics.maximumNs(), 9000);
    // The squared deviations add up to 32 us²; divided by all 8 values that is 4, whose root is 2
    // us. Dividing by 7, as for a sample, would give about 2.14 us.
    EXPECT_EQ(statistics.jitterNs(), 2000);
}

TEST(LatencyStatistics, TheAverageIsRoundedToTheNearestNanosecond)
{
    LatencyStatistics statistics;
    // The mean is 32 / 3 = 10.67, which plain integer division would cut to 10.
    for (long long ns : {10, 11, 11}) {
        statistics.add(ns);
    }
    EXPECT_EQ(statistics.averageNs(), 11);
}

TEST(LatencyStatistics, NothingMeasuredReadsAsZero)
{
    // With a count of zero the average has nothing to divide by, and the minimum must not show an
    // internal starting value.
    const LatencyStatistics statistics;
    EXPECT_EQ(statistics.measured(), 0);
    EXPECT_EQ(statistics.minimumNs(), 0);
    EXPECT_EQ(statistics.averageNs(), 0);
    EXPECT_EQ(statistics.maximumNs(), 0);
    EXPECT_EQ(statistics.jitterNs(), 0);
}

TEST(LatencyHistogram, BucketsCoverTheRangeWithTheMaximumExcluded)
{
    // A range of 1000 ns over 100 buckets gives 10 ns each. 999 falls below; 1000 and 1009 share
    // bucket 0; 1010 opens bucket 1; 1999 lands in bucket 99; 2000 and 5000 count as above.
    LatencyHistogram histogram(1000, 2000);
    EXPECT_EQ(histogram.bucketCount(), kLatencyBuckets);
    EXPECT_EQ(histogram.bucketWidthNs(), 10);
    for (long long latency : {999, 1000, 1009, 1010, 1999, 2000, 5000}) {
        histogram.add(latency);
    }
    EXPECT_EQ(histogram.below(), 1);
    EXPECT_EQ(histogram.above(), 2);
    EXPECT_EQ(histogram.buckets()[0], 2);
    EXPECT_EQ(histogram.buckets()[1], 1);
    EXPECT_EQ(histogram.buckets()[99], 1);
}

TEST(LatencyHistogram, AWidthThatDoesNotDivideTheRangeIsRoundedUp)
{
    // 1001 / 100 is rounded up to 11, which puts 1000 in bucket 1000 / 11 = 90. A width of 10
    // would ask for bucket 100, one past the last.
    LatencyHistogram histogram(0, 1001);
    EXPECT_EQ(histogram.bucketWidthNs(), 11);
    histogram.add(1000);
    EXPECT_EQ(histogram.buckets()[90], 1);
    EXPECT_EQ(histogram.above(), 0);
}

TEST(LatencyHistogram, ARangeNearTheLargestDurationKeepsPositiveWidthsAndIndices)
{
    const long long largest = std::numeric_limits<long long>::max();
    LatencyHistogram histogram(0, largest);
    // The usual way to round up, adding 99 before dividing, would overflow here. The largest value
    // is no multiple of 100, so the quotient plus one is the rounded-up width.
    EXPECT_EQ(histogram.bucketWidthNs(), largest / kLatencyBuckets + 1);
    histogram.add(largest - 1);
    histogram.add(0);
    EXPECT_EQ(histogram.buckets()[99], 1);
    EXPECT_EQ(histogram.buckets()[0], 1);
    EXPECT_EQ(histogram.above(), 0);
}

// A history's interval that holds a clear takes in what was measured before
// and after it: the figures are those of every latency added to one.
TEST(LatencyStatistics, MergingTwoPartsGivesWhatAddingEveryLatencyGives)
{
    // Spans 1 ns to 7 s with one repeated value and in no order, so extremes and sums change hands
    // between the parts as the split moves.
    const std::vector<long long> latencies{900'000, 12, 5'000, 5'001, 3, 7'000'000'000, 44, 44, 1};
    // Includes both ends: at 0 the first part is empty, at 9 the second. An empty part reads 0 as
    // its minimum, but that must not replace the true minimum of 1.
    for (std::size_t split = 0; split <= latencies.size(); ++split) {
        SCOPED_TRACE(split);
        LatencyStatistics all;
        LatencyStatistics before;
        LatencyStatistics after;
        for (std::size_t n = 0; n < latencies.size(); ++n) {
            all.add(latencies[n]);
            (n < split ? before : after).add(latencies[n]);
        }
        // Changes the first part in place, so it now stands for all latencies.
        before.merge(after);
        EXPECT_EQ(before.measured(), all.measured());
        EXPECT_EQ(before.minimumNs(), all.minimumNs());
        EXPECT_EQ(before.averageNs(), all.averageNs());
        EXPECT_EQ(before.maximumNs(), all.maximumNs());
        // The jitter of the whole cannot be had by averaging the jitters of the parts, because
        // their means differ too.
        EXPECT_EQ(before.jitterNs(), all.jitterNs());
    }
}

TEST(LatencyHistogram, ANarrowRangeHasOneNanosecondBuckets)
{
    // Five nanoseconds cannot fill 100 buckets, so the count drops to 5 and the width stays at 1
    // ns.
    LatencyHistogram histogram(10, 15);
    EXPECT_EQ(histogram.bucketCount(), 5);
    EXPECT_EQ(histogram.bucketWidthNs(), 1);
}

TEST(LatencyHistogram, ANewTrackerCoversOneSecond)
{
    LatencyHistogram histogram;
    EXPECT_EQ(histogram.minimumNs(), 0);
    EXPECT_EQ(histogram.maximumNs(), 1000000000);
    // One second over 100 buckets is 10 ms each.
    EXPECT_EQ(histogram.bucketWidthNs(), 10000000);
}

TEST(LatencyHistogram, RefusesAnEmptyInvertedOrNegativeRange)
{
    // Equal bounds are refused as well: with the maximum excluded, such a range could hold no
    // latency.
    EXPECT_THROW(LatencyHistogram(5, 5), Korbalux::Communication::InvalidRangeBoundaries);
    EXPECT_THROW(LatencyHistogram(9, 1), Korbalux::Communication::InvalidRangeBoundaries);
    EXPECT_THROW(LatencyHistogram(-1, 10), Korbalux::Communication::InvalidRangeBoundaries);
}

} // namespace
} // namespace sim::rx
