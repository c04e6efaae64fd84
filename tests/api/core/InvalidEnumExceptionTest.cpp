/*
 * Checks the error built for a number that an enumeration cannot accept: the text it carries, how
 * that text is read back, and which handlers catch it. The samples in EnumSamples vary in
 * underlying type, scoping and nesting, because these decide how the type name and the number come
 * out. One table follows each value into text and back through ReadInvalidEnumValue, and a second
 * asks WireProblem for a sentence in words. The last two tests mark the limits: other errors read
 * as no value, and the class stays outside the API::Exception tree.
 */
#include "api/core/InvalidEnumException.h"

#include "api/core/Exception.h"
#include "api/core/PublicExceptions.h"
#include "api/core/TimeUnit.h"
#include "communication/FrameTagRecords.h"
#include "rpc/WireEnum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace EnumSamples {

enum class Signed : std::int32_t { A = 0 };
enum class Unsigned : std::uint32_t { A = 0 };
enum class OneByte : std::uint8_t { A = 0 };
enum Plain { PlainA = 0 };

struct Holder {
    enum class Nested : int { A = 0 };
};

// A wire enumeration that lists its values.
enum class Listed : int { A = 1, B = 3 };
// The order here is the order in the expected text "none of 1, 3". The gap at 2 and the end at 3
// leave 5 free to serve as an unlisted value.
inline constexpr Listed kListed[] = {Listed::A, Listed::B};
// The argument only selects the overload; its value is not used. The function has to sit in the
// namespace of its enumeration: the header above was read before it was declared, so templates
// there can find it only by argument-dependent lookup.
constexpr Korbalux::RPC::WireValues<Listed> KnownWireValues(Listed) { return {"sample code", kListed}; }

} // namespace EnumSamples

namespace {

struct Case {
    const char* name;
    // Held as the plain base type, so the checks see just what RemoteException itself stores,
    // whatever enumeration the error was built for.
    RemoteException error;
    std::string info;
};

// The number must follow the underlying type. 0xFFFFFFFF is 4294967295 as uint32_t but would print
// as -1 through a signed int, and a uint8_t of 4 written to a stream unconverted would be a
// control character.
TEST(InvalidEnumExceptionTest, InfoNamesTheQualifiedTypeAndTheNumberOfItsUnderlyingType)
{
    const Case cases[] = {
        {"time unit", API::InvalidEnumException<API::TimeUnit>(static_cast<API::TimeUnit>(9)), "API::TimeUnit: 9"},
        {"negative signed value keeps its sign",
         API::InvalidEnumException<EnumSamples::Signed>(static_cast<EnumSamples::Signed>(-1)),
         "EnumSamples::Signed: -1"},
        {"unsigned value with the top bit set has no sign",
         API::InvalidEnumException<EnumSamples::Unsigned>(static_cast<EnumSamples::Unsigned>(0xFFFFFFFFu)),
         "EnumSamples::Unsigned: 4294967295"},
        {"one-byte value is digits, not a character",
         API::InvalidEnumException<EnumSamples::OneByte>(static_cast<EnumSamples::OneByte>(4)),
         "EnumSamples::OneByte: 4"},
        {"one-byte zero", API::InvalidEnumException<EnumSamples::OneByte>(EnumSamples::OneByte::A),
         "EnumSamples::OneByte: 0"},
        {"one-byte top value", API::InvalidEnumException<EnumSamples::OneByte>(static_cast<EnumSamples::OneByte>(255)),
         "EnumSamples::OneByte: 255"},
        {"unscoped enumeration", API::InvalidEnumException<EnumSamples::Plain>(static_cast<EnumSamples::Plain>(7)),
         "EnumSamples::Plain: 7"},
        {"enclosing class is part of the name",
         API::InvalidEnumException<EnumSamples::Holder::Nested>(static_cast<EnumSamples::Holder::Nested>(99)),
         "EnumSamples::Holder::Nested: 99"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.GetServer(), "localhost");
        EXPECT_EQ(row.error.GetCode(), "InvalidEnumException");
        EXPECT_EQ(row.error.GetAdditionalInfo(), row.info);
        // what() joins server, code and info with tabs, in that order.
        EXPECT_EQ(std::string(row.error.what()), "localhost\tInvalidEnumException\t" + row.info);
        // Read back as the name and the number it was built from.
        const auto read = API::Detail::ReadInvalidEnumValue(row.error);
        // Stops the test here on an empty result, since the next lines dereference it.
        ASSERT_TRUE(read.has_value());
        // Reading must undo the joining: "API::TimeUnit: 9" splits into "API::TimeUnit" and "9",
        // without the colon and the space.
        EXPECT_EQ(read->enumeration + ": " + read->number, row.info);
        EXPECT_EQ(read->enumeration.find(' '), std::string::npos);
    }
}

// Words appear only if the enumeration lists its values and the number is not among them. 5 is not
// in {1, 3}, so it gives a sentence; Listed::B is 3, which is listed, so the text is empty
// although an error was built from it.
TEST(InvalidEnumExceptionTest, AValueNoneOfAListingWireEnumerationsValuesIsAlsoToldInWords)
{
    struct Row {
        const char* name;
        // The non-template base lets errors for different enumerations share one array and still
        // answer WireProblem.
        API::Detail::InvalidEnumExceptionBase error;
        std::string problem;
    };
    const Row rows[] = {
        {"listing wire enumeration",
         API::InvalidEnumException<EnumSamples::Listed>(static_cast<EnumSamples::Listed>(5)),
         "sample code 5, none of 1, 3"},
        {"tag format code",
         API::InvalidEnumException<packet::TagFormat::TimeStampFormat>(
             static_cast<packet::TagFormat::TimeStampFormat>(7)),
         "time-stamp format 7, none of 0, 1, 2"},
        {"a listed value some table lacks", API::InvalidEnumException<EnumSamples::Listed>(EnumSamples::Listed::B), ""},
        {"API enumeration", API::InvalidEnumException<API::TimeUnit>(static_cast<API::TimeUnit>(9)), ""},
        {"wire enumeration listing nothing",
         API::InvalidEnumException<EnumSamples::Signed>(static_cast<EnumSamples::Signed>(-1)), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.WireProblem(), row.problem);
    }
}

// Info of the right shape is not enough: both errors carry "API::TimeUnit: 9" and still read as
// nothing, because their code is ConfigError.
TEST(InvalidEnumExceptionTest, OtherErrorsReadAsNoEnumerationValue)
{
    EXPECT_FALSE(API::Detail::ReadInvalidEnumValue(RemoteException("localhost", "ConfigError", "API::TimeUnit: 9")));
    EXPECT_FALSE(API::Detail::ReadInvalidEnumValue(API::ConfigError("API::TimeUnit: 9")));
}

// The handler for API::Exception stands first, so it would win if the thrown type belonged to that
// class. Two tabs mean exactly three fields; a tab inside a field would raise the count.
TEST(InvalidEnumExceptionTest, IsNotAnApiExceptionButARuntimeErrorWithTwoTabs)
{
    try {
        throw API::InvalidEnumException<API::TimeUnit>(static_cast<API::TimeUnit>(7));
    } catch (const API::Exception&) {
        ADD_FAILURE() << "caught by a handler for API::Exception";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_EQ(std::count(what.begin(), what.end(), '\t'), 2) << what;
    }
}

} // namespace
