/*
 * Checks the rate made from a byte count and a duration in nanoseconds, both as text and as
 * numbers. Text uses binary units of bytes per second, while the bit rate getters count in steps
 * of 1000. The two also part over a zero duration: the text says the rate is unknown and the
 * getters still return a number.
 */
#include "common/DataRate.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using API::DataRate;
using API::DataSize;
using API::Duration;

// One second in nanoseconds. The long long type matters for 10 * kSecond, which is too large for
// 32 bits.
constexpr long long kSecond = 1000000000;

TEST(DataRateTest, PrintsBytesPerSecondInBinaryUnitsWithTwoDecimals)
{
    struct Row {
        long long bytes;
        long long nanoseconds;
        const char* text;
    };
    // 1024 bytes in half a second are 2048 bytes per second, printed as 2.00 KiB/s. A zero or
    // negative duration gives "(unknown)", even when no bytes were moved.
    const Row rows[] = {
        {1024, kSecond, "1.00 KiB/s"},
        {100, kSecond, "100.00 B/s"}, // unlike a size, two decimals below 1 KiB
        {0, kSecond, "0.00 B/s"},
        {1024, kSecond / 2, "2.00 KiB/s"},
        {3 * 1048576 / 2, kSecond, "1.50 MiB/s"},
        {3LL << 30, kSecond, "3.00 GiB/s"},
        {100, 10 * kSecond, "10.00 B/s"},
        {1024, 0, "(unknown)"},
        {1024, -kSecond, "(unknown)"},
        {0, 0, "(unknown)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes over " + std::to_string(row.nanoseconds) + " ns");
        const DataRate rate(DataSize(row.bytes), Duration(row.nanoseconds));
        EXPECT_EQ(rate.toString(), row.text);
        std::ostringstream streamed;
        streamed << rate;
        EXPECT_EQ(streamed.str(), row.text);
    }
}

TEST(DataRateTest, ReportsBitRatesInDecimalMultiples)
{
    const DataRate rate(DataSize(1000), Duration(kSecond));
    EXPECT_DOUBLE_EQ(rate.ByteRateGet(), 1000.0);
    EXPECT_DOUBLE_EQ(rate.byterate(), 1000.0);
    EXPECT_DOUBLE_EQ(rate.BitRateGet(), 8000.0);
    EXPECT_DOUBLE_EQ(rate.bitrate(), 8000.0);
    // 1000 bytes in one second are 8000 bits, hence 8 Kbps; dividing by 1024 would give 7.8125.
    EXPECT_DOUBLE_EQ(rate.KbpsGet(), 8.0);
    EXPECT_DOUBLE_EQ(rate.MbpsGet(), 0.008);
    EXPECT_DOUBLE_EQ(rate.GbpsGet(), 0.000008);
}

TEST(DataRateTest, DividesByFractionalSeconds)
{
    // A quarter of a second gives 1000 / 0.25 = 4000. Cutting the duration to whole seconds would
    // leave zero here.
    const DataRate rate(DataSize(1000), Duration(kSecond / 4));
    EXPECT_DOUBLE_EQ(rate.ByteRateGet(), 4000.0);
    EXPECT_DOUBLE_EQ(rate.BitRateGet(), 32000.0);
}

TEST(DataRateTest, OverAZeroDurationReturnsTheAmountItself)
{
    // The getters skip the division when the duration is zero: 1500 bytes stay 1500, and 1500 * 8
    // gives 12000 bits.
    const DataRate rate(DataSize(1500), Duration(0));
    EXPECT_DOUBLE_EQ(rate.ByteRateGet(), 1500.0);
    EXPECT_DOUBLE_EQ(rate.BitRateGet(), 12000.0);
    EXPECT_DOUBLE_EQ(rate.KbpsGet(), 12.0);
}

} // namespace
