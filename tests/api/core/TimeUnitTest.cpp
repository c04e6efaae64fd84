/*
 * Checks that the text, the nanosecond factor, the parser and the stream output of TimeUnit agree
 * with each other, and that bad input is refused in both directions. One table drives the valid
 * units through all four; the other tests give values outside the enumeration and texts that are
 * not exactly a unit.
 */
#include "api/core/TimeUnit.h"

#include <sstream>

#include <gtest/gtest.h>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace {

using API::TimeUnit;

TEST(TimeUnitTest, EveryUnitHasItsTextAndFactorAndParsesBack)
{
    struct Row {
        TimeUnit unit;
        const char* text;
        long long nanoseconds;
    };
    const Row rows[] = {
        {TimeUnit::Seconds, "s", 1000000000LL},
        {TimeUnit::Milliseconds, "ms", 1000000LL},
        {TimeUnit::Microseconds, "us", 1000LL},
        {TimeUnit::Nanoseconds, "ns", 1LL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(API::ConvertTimeUnitToString(row.unit), row.text);
        EXPECT_EQ(API::ToNanoseconds(row.unit), row.nanoseconds);
        // Parsing the text just produced closes the round trip, so a unit whose text and parser
        // disagree fails here.
        EXPECT_EQ(API::ParseTimeUnitFromString(row.text), row.unit);
        std::ostringstream streamed;
        streamed << row.unit;
        EXPECT_EQ(streamed.str(), row.text);
    }
}

TEST(TimeUnitTest, ValuesOutsideTheEnumerationAreRefused)
{
    // A cast can yield a TimeUnit that matches no enumerator, so the functions need a branch for
    // it. The error shows the number, as in "API::TimeUnit: 4", since such a value has no text.
    for (int value : {4, -1}) {
        SCOPED_TRACE(value);
        const auto unit = static_cast<TimeUnit>(value);
        try {
            API::ConvertTimeUnitToString(unit);
            ADD_FAILURE() << "no exception";
        } catch (const API::InvalidEnumException<TimeUnit>& error) {
            EXPECT_EQ(error.GetCode(), "InvalidEnumException");
            EXPECT_EQ(error.GetAdditionalInfo(), "API::TimeUnit: " + std::to_string(value));
        }
        EXPECT_THROW(API::ToNanoseconds(unit), API::InvalidEnumException<TimeUnit>);
    }
}

TEST(TimeUnitTest, ParsingIsExactAndNamesTheValidUnits)
{
    // Neither letter case nor blanks are forgiven, and "m" is refused although TimeConvertor
    // accepts it as minutes.
    for (const char* text : {"MS", "sec", "", " s", "m"}) {
        SCOPED_TRACE(text);
        try {
            API::ParseTimeUnitFromString(text);
            ADD_FAILURE() << "no exception";
        } catch (const API::PrivateExceptions::ParseEnumException& error) {
            // The rejected text is inserted as it is, so the empty one leaves nothing between the
            // colon's blank and the full stop.
            EXPECT_EQ(error.getInfo(),
                      std::string("Failed to parse TimeUnit: ") + text + ". Valid units are: s, ms, us and ns.");
        }
    }
}

} // namespace
