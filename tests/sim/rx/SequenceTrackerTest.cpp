// Sequence analysis of the numbers a sequence-number tag carries: gaps are
// missing until filled, late numbers are out of sequence, a missing tag is
// invalid, and numbers keep rising across the 32-bit wrap.

#include "sim/rx/SequenceTracker.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(SequenceTrackerTest, EachArrivalOrderGivesItsCounts)
{
    constexpr std::uint64_t kTop = 0xffffffffULL;
    struct Row {
        const char* name;
        std::vector<std::optional<std::uint64_t>> arrivals;
        long long outOfSequence;
        long long invalid;
        long long missing;
        long long biggestGap;
    };
    const std::vector<Row> rows = {
        {"in order, from any start", {7, 8, 9, 10}, 0, 0, 0, 0},
        {"one lost", {0, 1, 3, 4}, 0, 0, 1, 1},
        {"two gaps, the bigger kept", {0, 3, 4, 9}, 0, 0, 6, 4},
        {"swapped pair", {0, 2, 1, 3}, 1, 0, 0, 1},
        {"late after a gap of two", {0, 3, 1, 4}, 1, 0, 1, 2},
        {"duplicate", {0, 1, 1, 2}, 1, 0, 0, 0},
        {"no tag", {0, std::nullopt, 1}, 0, 1, 0, 0},
        {"across the wrap", {kTop - 1, kTop, 0, 2}, 0, 0, 1, 1},
        {"only the low 32 bits count", {kTop + 1, 1, 2}, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SequenceTracker tracker;
        for (const auto& arrival : row.arrivals) {
            tracker.add(arrival);
        }
        EXPECT_EQ(tracker.counts().outOfSequence, row.outOfSequence);
        EXPECT_EQ(tracker.counts().invalid, row.invalid);
        EXPECT_EQ(tracker.counts().missing, row.missing);
        EXPECT_EQ(tracker.counts().biggestGap, row.biggestGap);
    }
}

TEST(SequenceTrackerTest, NumbersTooFarBehindStayMissingForGood)
{
    SequenceTracker tracker;
    tracker.add(0);
    tracker.add(kAwaitedWindow + 10);
    tracker.add(1);
    tracker.add(kAwaitedWindow + 5);
    EXPECT_EQ(tracker.counts().missing, kAwaitedWindow + 9 - 1);
    EXPECT_EQ(tracker.counts().outOfSequence, 2);
}

} // namespace
} // namespace sim
