// Sequence analysis of the numbers a sequence-number tag carries: a number is
// missing once a later one of its run arrived before it, late numbers are out
// of sequence and stay missing, a missing tag is invalid, numbers keep rising
// across the 32-bit wrap, and each run of a sender numbers in a space of its
// own.

#include "sim/rx/SequenceTracker.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

// One packet as the tracker takes it: `before`, the packets of its run sent
// before it that the tracker was to hear.
struct Heard {
    std::uint64_t run;
    std::optional<std::uint64_t> sequence;
    long long before = 0;
};

TEST(SequenceTrackerTest, EachArrivalOrderGivesItsCounts)
{
    constexpr std::uint64_t kTop = 0xffffffffULL;
    struct Row {
        const char* name;
        std::vector<Heard> arrivals;
        long long outOfSequence;
        long long invalid;
        long long missing;
        long long biggestGap;
    };
    const std::vector<Row> rows = {
        {"in order", {{1, 0}, {1, 1}, {1, 2}}, 0, 0, 0, 0},
        {"taken up midway, from any number", {{1, 7}, {1, 8}, {1, 9}}, 0, 0, 0, 0},
        {"a whole run's first packets lost", {{1, 3, 3}, {1, 4, 4}}, 0, 0, 3, 3},
        {"a tag read from other bytes", {{1, 5000, 0}, {1, 5100, 1}}, 0, 0, 99, 99},
        {"one lost", {{1, 0}, {1, 1}, {1, 3}, {1, 4}}, 0, 0, 1, 1},
        {"two gaps, the bigger kept", {{1, 0}, {1, 3}, {1, 4}, {1, 9}}, 0, 0, 6, 4},
        // Missing when its successor came, late when it came itself: never taken back.
        {"swapped pair", {{1, 0}, {1, 2}, {1, 1}, {1, 3}}, 1, 0, 1, 1},
        {"late after a gap of two", {{1, 0}, {1, 3}, {1, 1}, {1, 4}}, 1, 0, 2, 2},
        {"the first overtaken", {{1, 1, 1}, {1, 0}, {1, 2, 2}}, 1, 0, 1, 1},
        {"duplicate", {{1, 0}, {1, 1}, {1, 1}, {1, 2}}, 1, 0, 0, 0},
        {"no tag", {{1, 0}, {1, std::nullopt}, {1, 1}}, 0, 1, 0, 0},
        {"across the wrap", {{1, kTop - 1}, {1, kTop}, {1, 0}, {1, 2}}, 0, 0, 1, 1},
        {"only the low 32 bits count", {{1, kTop + 1}, {1, 1}, {1, 2}}, 0, 0, 0, 0},
        // A restart numbers from 0 again: not the old run's late packets.
        {"a run started again", {{1, 0}, {1, 1}, {1, 5}, {2, 0}, {2, 1}, {2, 3}}, 0, 0, 4, 3},
        {"two runs interleaved", {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}, 0, 0, 0, 0},
        {"the old run's late packet after the new run's", {{1, 0}, {1, 2}, {2, 0}, {1, 1}, {2, 1}}, 1, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SequenceTracker tracker;
        for (const Heard& heard : row.arrivals) {
            tracker.add(heard.run, heard.before, heard.sequence);
        }
        EXPECT_EQ(tracker.counts().outOfSequence, row.outOfSequence);
        EXPECT_EQ(tracker.counts().invalid, row.invalid);
        EXPECT_EQ(tracker.counts().missing, row.missing);
        EXPECT_EQ(tracker.counts().biggestGap, row.biggestGap);
    }
}

// Whatever the order a whole run's packets arrive in, once all arrived each
// one counted missing came late (received + missing - out of sequence is what
// was sent), and the missing count never fell on the way.
TEST(SequenceTrackerTest, EveryOrderAccountsForWhatWasSent)
{
    const std::vector<std::vector<std::uint64_t>> orders = {
        {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 1, 3}, {0, 3, 1, 2}, {5, 0, 4, 1, 3, 2},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        SequenceTracker tracker;
        long long missingBefore = 0;
        for (const std::uint64_t sequence : order) {
            tracker.add(1, static_cast<long long>(sequence), sequence);
            EXPECT_GE(tracker.counts().missing, missingBefore);
            missingBefore = tracker.counts().missing;
        }
        EXPECT_EQ(tracker.counts().missing, tracker.counts().outOfSequence);
    }
}

} // namespace
} // namespace sim
