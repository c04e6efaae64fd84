/*
 * Checks a signed byte count: its text, its conversion to binary multiples and its ordering. The
 * text is tested both through toString and through a stream, which must agree.
 */
#include "common/DataSize.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using API::DataSize;

TEST(DataSizeTest, PrintsBinaryUnitsWithTwoDecimalsAndPlainBytesBelowOneKibibyte)
{
    struct Row {
        long long bytes;
        const char* text;
    };
    // The unit follows from the exact count, before rounding. 1048575 is still below one MiB, and
    // 1048575 / 1024 = 1023.999 then rounds to 1024.00 KiB. GiB is the largest unit, and a
    // negative count stays in bytes whatever its size.
    const Row rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {-1, "-1 B"},
        {-5000, "-5000 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {1048575, "1024.00 KiB"}, // just below a MiB, rounded up in the display only
        {1048576, "1.00 MiB"},
        {1073741823, "1024.00 MiB"},
        {1073741824, "1.00 GiB"},
        {5LL << 40, "5120.00 GiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(DataSize(row.bytes).toString(), row.text);
        std::ostringstream streamed;
        streamed << DataSize(row.bytes);
        EXPECT_EQ(streamed.str(), row.text);
    }
}

TEST(DataSizeTest, ConvertsToBinaryMultiples)
{
    // This is 1.5 * 1024 * 1024, so the KiB and MiB results are exact.
    const DataSize size(1572864);
    EXPECT_EQ(size.BytesGet(), 1572864);
    EXPECT_DOUBLE_EQ(size.KibiBytesGet(), 1536.0);
    EXPECT_DOUBLE_EQ(size.MebiBytesGet(), 1.5);
    EXPECT_DOUBLE_EQ(size.GibiBytesGet(), 1.5 / 1024);
}

TEST(DataSizeTest, ComparesSignedByteCounts)
{
    // An unsigned comparison would place -1 above zero.
    EXPECT_TRUE(DataSize(-1) < DataSize(0));
    EXPECT_FALSE(DataSize(0) < DataSize(-1));
    EXPECT_FALSE(DataSize(7) < DataSize(7));
    EXPECT_TRUE(DataSize(7) == DataSize(7));
    EXPECT_FALSE(DataSize(7) == DataSize(-7));
}

} // namespace
