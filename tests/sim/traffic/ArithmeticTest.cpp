// The draws the frame-by-frame paths make per frame, worked out once per
// template: they must pick what the one-off draws pick, or a jittered frame
// would arrive at another moment depending on which path asked.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {
namespace {

// Hashes at both ends of the range and spread between them.
std::vector<std::uint64_t> Hashes()
{
    std::vector<std::uint64_t> hashes{
        0, 1, 2, 999, 1000, 1001, UINT32_MAX, 1ULL << 32, (1ULL << 63) - 1, 1ULL << 63, UINT64_MAX - 1, UINT64_MAX};
    for (std::uint64_t index = 0; index < 20000; ++index) {
        hashes.push_back(Hash(3, 5, 7, index));
    }
    return hashes;
}

TEST(BelowRangeTest, GivesTheRemainderADivisionGivesForEveryRange)
{
    const std::vector<Wide> ranges{1,
                                   2,
                                   3,
                                   7,
                                   1001,
                                   1'000'000,
                                   Wide(UINT32_MAX),
                                   Wide(1) << 32,
                                   (Wide(1) << 32) + 1,
                                   Wide(1'000'000'007) * 1'000'000'009,
                                   (Wide(1) << 63) - 1,
                                   Wide(1) << 63,
                                   (Wide(1) << 63) + 1,
                                   Wide(UINT64_MAX) - 1,
                                   Wide(UINT64_MAX),
                                   Wide(UINT64_MAX) + 1,
                                   Wide(UINT64_MAX) * 3};
    const std::vector<std::uint64_t> hashes = Hashes();
    for (const Wide range : ranges) {
        SCOPED_TRACE(static_cast<double>(range));
        const BelowRange below(range);
        for (const std::uint64_t hash : hashes) {
            ASSERT_EQ(below.of(hash), Below(hash, range)) << hash;
        }
    }
}

TEST(HashesOfTest, GivesWhatHashGivesAtEachIndex)
{
    for (const std::uint64_t seed : std::vector<std::uint64_t>{0, 42, UINT64_MAX}) {
        const HashesOf hashes(seed, 99, kJitterSalt);
        for (const std::uint64_t index : std::vector<std::uint64_t>{0, 1, 12345, UINT64_MAX}) {
            EXPECT_EQ(hashes.at(index), Hash(seed, 99, kJitterSalt, index));
        }
    }
}

} // namespace
} // namespace sim::traffic
