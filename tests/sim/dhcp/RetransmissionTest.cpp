/*
 * Checks RunUnansweredStage(), which works out how often a message is sent when no reply comes and
 * how long after the first the last one leaves. Its limits are a first timeout, a longest timeout,
 * a count and a duration, where a zero duration sets no limit.
 */
#include "sim/dhcp/Retransmission.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace sim {
namespace {

using Policy = Korbalux::Communication::DHCP::RetransmissionPolicy;

constexpr long long kRetransmitSecondNs = 1'000'000'000LL;

TEST(RetransmissionTest, AStageWithoutAnyLimitStopsAtTheSimulatorsCap)
{
    const UnansweredStage stage =
        RunUnansweredStage({kRetransmitSecondNs, 4 * kRetransmitSecondNs, std::nullopt, 0}, Policy::RfcSuggested);
    EXPECT_EQ(stage.transmissions, kMaxSimulatedTransmissions);
    // 1 + 2 + 4, then 4 s each for the rest.
    EXPECT_EQ(stage.lastOffsetNs, (7 + 4 * (kMaxSimulatedTransmissions - 4)) * kRetransmitSecondNs);
}

TEST(RetransmissionTest, HugeCountsAndTimeoutsNeitherLoopLongNorOverflow)
{
    const UnansweredStage stage =
        RunUnansweredStage({std::numeric_limits<long long>::max() / 4, 0, std::numeric_limits<std::int32_t>::max(), 0},
                           Policy::RfcSuggested);
    EXPECT_EQ(stage.transmissions, kMaxSimulatedTransmissions);
    // With a quarter of the range as first timeout, doubling puts messages at one and three
    // quarters; the next, at seven, no longer fits, so the offset stops at the largest value.
    EXPECT_EQ(stage.lastOffsetNs, std::numeric_limits<long long>::max());
}

TEST(RetransmissionTest, ADurationEndsTheStageBeforeTheRetransmissionThatWouldReachIt)
{
    struct Row {
        const char* name;
        long long maxDurationNs;
        long long transmissions;
        long long lastOffsetNs;
    };
    // Fixed 2 s: messages at 0, 2, 4, 6, ...
    const Row rows[] = {
        {"just after the third", 4 * kRetransmitSecondNs + 1, 3, 4 * kRetransmitSecondNs},
        {"at the third", 4 * kRetransmitSecondNs, 2, 2 * kRetransmitSecondNs},
        {"below the first timeout", 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UnansweredStage stage =
            RunUnansweredStage({2 * kRetransmitSecondNs, 0, std::nullopt, row.maxDurationNs}, Policy::FixedTiming);
        // A message due exactly at the limit is not sent: 4 s allows those at 0 and 2 s, one
        // nanosecond more allows the third. The first leaves at 0 however short the duration.
        EXPECT_EQ(stage.transmissions, row.transmissions);
        EXPECT_EQ(stage.lastOffsetNs, row.lastOffsetNs);
    }
}

} // namespace
} // namespace sim
