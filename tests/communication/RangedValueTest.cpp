/*
 * Checks that RangedValue throws InvalidConfig for a value below its minimum and otherwise stores
 * it, with Refusal turning the outcome into an optional message that a table can compare. Both
 * ranges end at the largest value of their type, so only the lower bound can be broken here.
 */
#include "communication/RangedValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace Korbalux::Communication {
namespace {

using PortNumber = RangedValue<int, 1, 2147483647>;
using DurationNs = RangedValue<long long, 1, 9223372036854775807>;

// The message InvalidConfig carries, or nothing when the value is accepted.
template <typename Ranged>
std::optional<std::string> Refusal(typename Ranged::value_type value)
{
    try {
        const Ranged ranged(value);
        // An accepted value must also be stored unchanged.
        EXPECT_EQ(ranged.get(), value);
        return std::nullopt;
    } catch (const InvalidConfig& e) {
        // what() is the fixed class name; the refused value is in getMessage() as decimal text, so
        // 0 gives "0".
        EXPECT_STREQ(e.what(), "InvalidConfig");
        return e.getMessage();
    }
}

TEST(RangedValueTest, ValuesBelowTheMinimumAreRefusedWithTheValueAsMessage)
{
    struct Row {
        const char* name;
        std::optional<std::string> refusal;
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"port 0", Refusal<PortNumber>(0), "0"},
        {"negative port", Refusal<PortNumber>(-1), "-1"},
        {"smallest int", Refusal<PortNumber>(INT_MIN), "-2147483648"},
        {"port 1", Refusal<PortNumber>(1), std::nullopt},
        {"largest int", Refusal<PortNumber>(INT_MAX), std::nullopt},
        {"duration 0", Refusal<DurationNs>(0), "0"},
        {"smallest long long", Refusal<DurationNs>(LLONG_MIN), "-9223372036854775808"},
        {"duration 1 ns", Refusal<DurationNs>(1), std::nullopt},
        {"largest long long", Refusal<DurationNs>(LLONG_MAX), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.refusal, row.expected);
    }
}

TEST(RangedValueTest, ADefaultValueLiesInsideTheRange)
{
    // A value left at 0 would be below the minimum, so the default is the minimum, 1.
    EXPECT_EQ(PortNumber().get(), 1);
    EXPECT_EQ(DurationNs().get(), 1);
}

} // namespace
} // namespace Korbalux::Communication
