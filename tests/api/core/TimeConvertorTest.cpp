/*
 * Fixes how a duration text becomes an unsigned 64-bit nanosecond count and how that count
 * converts to and from milliseconds. Parsing happens in the constructor, so malformed texts fail
 * there, while a count that is no whole number of milliseconds or is too large fails later, in the
 * conversion called. The tests look at the exception type and at the text it carries, because each
 * kind of failure reports something different: the input, the nanoseconds or the milliseconds.
 */
#include "api/core/TimeConvertor.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "api/core/PrivateExceptions.h"

namespace {

using API::TimeConvertor;
namespace Errors = API::PrivateExceptions;

TEST(TimeConvertorTest, ParsesANumberWithAUnitIntoNanoseconds)
{
    struct Row {
        const char* text;
        unsigned long long nanoseconds;
    };
    // A number without a unit counts nanoseconds, and leading zeros do not make it octal. A year
    // is 365 days: 365 * 86400 s = 31536000 s, so 584y is 18417024000 s, just under the 64-bit
    // limit of about 18446744073 s.
    const Row rows[] = {
        {"42", 42ULL},
        {"0s", 0ULL},
        {"7ns", 7ULL},
        {"3us", 3000ULL},
        {"1500ms", 1500000000ULL},
        {"2s", 2000000000ULL},
        {"1m", 60000000000ULL},
        {"2h", 7200000000000ULL},
        {"2d", 172800000000000ULL},
        {"1y", 31536000000000000ULL},
        {"007ms", 7000000ULL},
        {"584y", 18417024000000000000ULL}, // the most years that fit 64 bits
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551615ns", 18446744073709551615ULL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TimeConvertor(row.text).GetNanoseconds(), row.nanoseconds);
    }
}

TEST(TimeConvertorTest, RefusesMalformedTextsWithTheWholeText)
{
    // The last four rows have digits that fit 64 bits while the product does not: 585y is
    // 18448560000 s and 213504d is 18446745600 s, both slightly above the limit.
    const char* const rows[] = {
        "",
        "5 s",
        " 5s",
        "5s ",
        "1.5s",
        "-5s",
        "+5s",
        "5sec",
        "1m30s",
        "s",
        "10MS", // admitted by the pattern, but units are lower case
        "10cs", // not a unit
        "0x10ns",
        "5\n",
        // Products beyond 64 bits must not wrap round to a short time.
        "600y",
        "585y",
        "18446744073709551615us",
        "213504d",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        try {
            TimeConvertor convertor(text);
            ADD_FAILURE() << "accepted as " << convertor.GetNanoseconds();
        } catch (const Errors::InvalidArgumentException& error) {
            // The text comes back unaltered, including blanks and the line break of "5\n".
            EXPECT_EQ(error.getInfo(), text);
        }
    }
}

TEST(TimeConvertorTest, DigitsBeyondSixtyFourBitsEscapeAsTheConversionError)
{
    // Here the digits alone exceed 64 bits, before a unit is applied; 18446744073709551616 is one
    // more than the largest value. The exception type therefore differs from that of an
    // overflowing product such as 585y.
    for (const char* text : {"99999999999999999999ns", "18446744073709551616", "18446744073709551616s"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TimeConvertor{text}, boost::bad_lexical_cast);
    }
}

TEST(TimeConvertorTest, ConvertsWholeMillisecondsBothWays)
{
    struct Row {
        const char* text;
        long long milliseconds;
    };
    const Row rows[] = {
        {"0", 0},
        {"1500ms", 1500},
        {"2s", 2000},
        {"4294967295ms", 4294967295LL}, // the largest count that fits 32 unsigned bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const TimeConvertor convertor(row.text);
        EXPECT_EQ(convertor.ToMillisecondsLong(), row.milliseconds);
        EXPECT_EQ(convertor.ToMillisecondsInt(), static_cast<unsigned int>(row.milliseconds));
    }
}

TEST(TimeConvertorTest, RefusesPartialMillisecondsWithTheNanosecondCount)
{
    // 1500000 ns is 1.5 ms, which must be refused rather than rounded.
    const TimeConvertor convertor("1500000");
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have two
    // distinct types, from which the loop's list could not be deduced.
    for (auto convert : {+[](const TimeConvertor& c) { (void)c.ToMillisecondsLong(); },
                         +[](const TimeConvertor& c) { (void)c.ToMillisecondsInt(); }}) {
        try {
            convert(convertor);
            ADD_FAILURE() << "no exception";
        } catch (const Errors::InvalidConfig& error) {
            EXPECT_EQ(error.getInfo(), "1500000");
        }
    }
}

TEST(TimeConvertorTest, ThirtyTwoBitMillisecondsRefuseLargerCounts)
{
    // This is 4294967296 ms, one more than 32 unsigned bits hold. The long conversion accepts it;
    // the int conversion refuses it and reports milliseconds, not nanoseconds.
    const TimeConvertor convertor("4294967296000000");
    EXPECT_EQ(convertor.ToMillisecondsLong(), 4294967296LL);
    try {
        (void)convertor.ToMillisecondsInt();
        ADD_FAILURE() << "no exception";
    } catch (const Errors::OutOfRange& error) {
        EXPECT_EQ(error.getInfo(), "4294967296");
    }
}

TEST(TimeConvertorTest, PartialMillisecondsAreReportedBeforeTheRange)
{
    // This count breaks both rules: it is one nanosecond past a whole millisecond, and its
    // milliseconds exceed 32 bits.
    EXPECT_THROW((void)TimeConvertor("4294967296000001").ToMillisecondsInt(), Errors::InvalidConfig);
}

TEST(TimeConvertorTest, MillisecondsToNanosecondsStaysInsideSixtyFourBits)
{
    EXPECT_EQ(TimeConvertor::MillisecondsIntToNanoseconds(-1), -1000000LL);
    EXPECT_EQ(TimeConvertor::MillisecondsIntToNanoseconds(2147483647), 2147483647000000LL);
    // The largest whole count that fits: 9223372036854 * 1000000 stays below the signed limit of
    // 9223372036854775807.
    EXPECT_EQ(TimeConvertor::MillisecondsLongToNanoseconds(9223372036854LL), 9223372036854000000LL);
    EXPECT_EQ(TimeConvertor::MillisecondsLongToNanoseconds(-9223372036854LL), -9223372036854000000LL);

    // One millisecond further, the product 9223372036855000000 passes that limit by 224193; the
    // negative side is refused in the same way.
    for (long long milliseconds : {9223372036855LL, -9223372036855LL}) {
        SCOPED_TRACE(milliseconds);
        try {
            (void)TimeConvertor::MillisecondsLongToNanoseconds(milliseconds);
            ADD_FAILURE() << "no exception";
        } catch (const Errors::InvalidArgumentException& error) {
            EXPECT_EQ(error.getInfo(), std::to_string(milliseconds));
        }
    }
}

} // namespace
