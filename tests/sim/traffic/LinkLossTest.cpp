// The link's losses: independent per packet at the configured rate, drawn
// from the seed, and counted over any prefix the same way one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/traffic/Arithmetic.h"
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

// The longest prefix a monotone test accepts, by binary search over the
// prefix counts.
template <typename Fits>
LossPrefix SearchedPrefix(std::uint64_t seed, int lossPpm, long long limit, Fits fits)
{
    long long low = 0;
    long long high = limit;
    while (low < high) {
        const long long middle = low + (high - low + 1) / 2;
        if (fits(middle, LostAmong(seed, 77, lossPpm, middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return {low, LostAmong(seed, 77, lossPpm, low)};
}

TEST(LinkLossTest, ADescentFindsThePrefixASearchOverCountsFinds)
{
    // Segments paced 10 us apart, each lost one costing 2 ms more: how many
    // fit in a time; and how many fit before a number of kept ones.
    const auto byTime = [](long long timeNs) {
        return
            [timeNs](long long uses, long long lost) { return Wide(uses) * 10'000 + Wide(lost) * 2'000'000 <= timeNs; };
    };
    const auto kept = [](long long wanted) {
        return [wanted](long long uses, long long lost) { return uses - lost <= wanted; };
    };
    for (const int lossPpm : {0, 1, 1000, 250000, 999999, 1000000}) {
        for (const long long limit : {0LL, 1LL, 37LL, 4096LL, 1LL << 40, 1LL << 62}) {
            SCOPED_TRACE(::testing::Message() << lossPpm << " ppm, at most " << limit);
            for (const long long timeNs : {0LL, 9'999LL, 10'000LL, 123'456'789LL, 1LL << 50}) {
                const LossPrefix found = LongestLossPrefix(3, 77, lossPpm, limit, byTime(timeNs));
                const LossPrefix searched = SearchedPrefix(3, lossPpm, limit, byTime(timeNs));
                EXPECT_EQ(found.uses, searched.uses) << timeNs << " ns";
                EXPECT_EQ(found.lost, searched.lost) << timeNs << " ns";
            }
            for (const long long wanted : {0LL, 5LL, 100'000LL}) {
                const LossPrefix found = LongestLossPrefix(3, 77, lossPpm, limit, kept(wanted));
                const LossPrefix searched = SearchedPrefix(3, lossPpm, limit, kept(wanted));
                EXPECT_EQ(found.uses, searched.uses) << wanted << " kept";
                EXPECT_EQ(found.lost, searched.lost) << wanted << " kept";
            }
        }
    }
}

// Splits already drawn are kept per template and reused: whatever was counted
// before, and however many other templates were counted in between, a count
// is what it was.
TEST(LinkLossTest, CountsDoNotDependOnWhatWasCountedBefore)
{
    std::vector<long long> points;
    for (long long uses = 1; uses < (1LL << 62); uses = uses * 3 + 7) {
        points.push_back(uses);
    }
    std::vector<long long> ascending;
    for (const long long uses : points) {
        ascending.push_back(LostAmong(11, 77, 20000, uses));
    }
    // Thousands of other templates, more than any cache of paths holds.
    for (std::uint64_t key = 1000; key < 5000; ++key) {
        LostAmong(11, key, 20000, static_cast<long long>(key) * 1'000'003);
    }
    std::vector<long long> descending(points.size());
    for (std::size_t n = points.size(); n-- > 0;) {
        descending[n] = LostAmong(11, 77, 20000, points[n]);
        // Another template of the same cache set in between, every time.
        LostAmong(11, 77 + n, 20000, points[n]);
    }
    EXPECT_EQ(descending, ascending);
    for (std::size_t n = 1; n < points.size(); ++n) {
        EXPECT_LE(ascending[n - 1], ascending[n]);
    }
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
