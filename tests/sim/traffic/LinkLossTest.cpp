// The link's losses: independent per packet at the configured rate, drawn
// from the seed, and counted over any prefix the same way one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/traffic/LinkLoss.h"

namespace sim::traffic {
namespace {

std::vector<long long> LostUses(std::uint64_t seed, int lossPpm, long long uses)
{
    std::vector<long long> lost;
    for (long long use = 0; use < uses; ++use) {
        if (LostUse(seed, 77, lossPpm, use)) {
            lost.push_back(use);
        }
    }
    return lost;
}

TEST(LinkLossTest, PrefixCountsMatchThePacketsLostOneByOne)
{
    for (int lossPpm : {1000, 250000, 990000}) {
        SCOPED_TRACE(lossPpm);
        const std::vector<long long> lost = LostUses(5, lossPpm, 4000);
        std::size_t seen = 0;
        for (long long uses = 0; uses <= 4000; uses += 37) {
            while (seen < lost.size() && lost[seen] < uses) {
                ++seen;
            }
            ASSERT_EQ(LostAmong(5, 77, lossPpm, uses), static_cast<long long>(seen)) << "first " << uses;
        }
    }
}

TEST(LinkLossTest, LossesFollowTheSeedAtTheRateWithBursts)
{
    const std::vector<long long> first = LostUses(1, 10000, 100000);
    EXPECT_EQ(LostUses(1, 10000, 100000), first) << "the same seed loses the same packets";
    EXPECT_NE(LostUses(2, 10000, 100000), first);
    EXPECT_GT(first.size(), 900u); // 1000 expected, a standard deviation of 31
    EXPECT_LT(first.size(), 1100u);
    bool periodic = true;
    for (std::size_t k = 2; k < first.size(); ++k) {
        periodic = periodic && first[k] - first[k - 1] == first[1] - first[0];
    }
    EXPECT_FALSE(periodic);

    // At a quarter, runs of two or more lost packets occur.
    const std::vector<long long> quarter = LostUses(1, 250000, 1000);
    bool burst = false;
    for (std::size_t k = 1; k < quarter.size(); ++k) {
        burst = burst || quarter[k] == quarter[k - 1] + 1;
    }
    EXPECT_TRUE(burst);
}

TEST(LinkLossTest, NoneAndAllAreExact)
{
    EXPECT_EQ(LostAmong(1, 77, 0, 1000000), 0);
    EXPECT_EQ(LostAmong(1, 77, 1000000, 1000000), 1000000);
    EXPECT_EQ(LostAmong(1, 77, 10000, 0), 0);
    EXPECT_LE(LostAmong(1, 77, 10000, 1LL << 62), 1LL << 62);
}

} // namespace
} // namespace sim::traffic
