/*
 * Checks a signed nanosecond count: its text, its conversion to larger units and its ordering.
 * Units grow in steps of 1000, and toString and the stream must print the same.
 */
#include "common/Duration.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using API::Duration;

TEST(DurationTest, PrintsDecimalUnitsWithTwoDecimalsAndNoBlank)
{
    struct Row {
        long long nanoseconds;
        const char* text;
    };
    // The unit is chosen before rounding, so 999999999 is below a second and prints as 1000.00ms.
    // Seconds are the largest unit, which makes an hour 3600.00s. A negative count stays in
    // nanoseconds, even at minus two seconds.
    const Row rows[] = {
        {0, "0.00ns"},
        {999, "999.00ns"},
        {1000, "1.00us"},
        {1500000, "1.50ms"},
        {999999999, "1000.00ms"},
        {1000000000, "1.00s"},
        {3600000000000LL, "3600.00s"},
        {-1, "-1.00ns"},
        {-2000000000, "-2000000000.00ns"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nanoseconds);
        EXPECT_EQ(Duration(row.nanoseconds).toString(), row.text);
        std::ostringstream streamed;
        streamed << Duration(row.nanoseconds);
        EXPECT_EQ(streamed.str(), row.text);
    }
}

TEST(DurationTest, ConvertsToDecimalMultiples)
{
    // 2500000 ns divided by 1000 at each step gives 2500, 2.5 and 0.0025.
    const Duration duration(2500000);
    EXPECT_EQ(duration.NanosecondsGet(), 2500000);
    EXPECT_DOUBLE_EQ(duration.MicrosecondsGet(), 2500.0);
    EXPECT_DOUBLE_EQ(duration.MillisecondsGet(), 2.5);
    EXPECT_DOUBLE_EQ(duration.SecondsGet(), 0.0025);
}

TEST(DurationTest, ComparesSignedNanosecondCounts)
{
    // The sign counts: -1 sorts below zero.
    EXPECT_TRUE(Duration(-1) < Duration(0));
    EXPECT_FALSE(Duration(0) < Duration(-1));
    EXPECT_TRUE(Duration(5) == Duration(5));
    EXPECT_FALSE(Duration(5) == Duration(6));
}

} // namespace
