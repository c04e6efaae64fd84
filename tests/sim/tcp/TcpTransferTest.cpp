// A lossy segment stream in closed form: each segment delivered exactly when
// its time, retransmissions included, has come, not a nanosecond earlier.

#include <gtest/gtest.h>

#include "sim/tcp/TcpTransfer.h"

namespace sim {
namespace {

constexpr long long kMs = 1'000'000;

TEST(SegmentStreamTest, DeliversEachSegmentExactlyWhenItsTimeHasCome)
{
    SegmentStream stream;
    stream.seed = 7;
    stream.key = 11;
    stream.lossPpm = 20'000;
    stream.paceNs = 12'304;
    stream.retransmitNs = 2 * kMs;
    for (long long segments : {1LL, 2LL, 49LL, 50LL, 1000LL, 123456LL}) {
        EXPECT_EQ(stream.within(stream.timeOf(segments), 1LL << 40), segments) << segments;
        EXPECT_EQ(stream.within(stream.timeOf(segments) - 1, 1LL << 40), segments - 1) << segments;
    }
    EXPECT_EQ(stream.within(stream.timeOf(1000), 10), 10);
    EXPECT_GT(stream.lostAmong(100000), 1000);
}

} // namespace
} // namespace sim
