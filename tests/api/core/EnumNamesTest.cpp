/*
 * Checks the conversions between enumerators and their texts for three enumerations with one set
 * of loops. Member wraps the two converters of an enumeration so that they take and return plain
 * ints, which lets rows of different types share one list. The tests run that list from Members
 * through both directions, then through texts that are near misses, and last try numbers that have
 * no text.
 */
#include "api/core/EnumNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/server/LinkStatus.h"
#include "api/server/LinkType.h"
#include "api/server/PhysicalInterfaceType.h"

namespace API {
namespace {

// One row per member: the value as a number, its text, and how it converts.
struct MemberRow {
    // Also the expected prefix of the parse error's info, so it has to match the name the parser
    // reports.
    const char* enumeration;
    int value;
    const char* text;
    std::function<std::string(int)> toText;
    std::function<int(const std::string&)> parse;
};

// E is deduced from the value and both function pointers, so a converter of another enumeration
// does not compile. The lambdas copy the pointers and stay valid after this call returns.
template <typename E>
MemberRow Member(const char* enumeration, E value, const char* text, std::string (*toText)(E),
                 E (*parse)(const std::string&))
{
    return MemberRow{enumeration, static_cast<int>(value), text,
                     [toText](int number) { return toText(static_cast<E>(number)); },
                     [parse](const std::string& name) { return static_cast<int>(parse(name)); }};
}

std::vector<MemberRow> Members()
{
    return {
        Member("PhysicalInterfaceType", PhysicalInterfaceType::Trunk, "trunk", ConvertPhysicalInterfaceTypeToString,
               ParsePhysicalInterfaceType),
        Member("PhysicalInterfaceType", PhysicalInterfaceType::NonTrunk, "nontrunk",
               ConvertPhysicalInterfaceTypeToString, ParsePhysicalInterfaceType),
        Member("PhysicalInterfaceType", PhysicalInterfaceType::NonTrunkUSB, "usb", ConvertPhysicalInterfaceTypeToString,
               ParsePhysicalInterfaceType),
        Member("LinkStatus", LinkStatus::Offline, "Offline", ConvertLinkStatusToString, ParseLinkStatus),
        Member("LinkStatus", LinkStatus::Online, "Online", ConvertLinkStatusToString, ParseLinkStatus),
        Member("LinkStatus", LinkStatus::Unplugged, "Unplugged", ConvertLinkStatusToString, ParseLinkStatus),
        Member("LinkStatus", LinkStatus::Unknown, "Unknown", ConvertLinkStatusToString, ParseLinkStatus),
        Member("LinkType", LinkType::Ethernet, "Ethernet", ConvertLinkTypeToString, ParseLinkType),
        Member("LinkType", LinkType::USB, "USB", ConvertLinkTypeToString, ParseLinkType),
    };
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        // toupper is undefined for negative values other than EOF, which a plain char may hold,
        // hence the step through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(EnumNamesTest, EveryMemberConvertsBothWaysInAnyLetterCase)
{
    for (const MemberRow& row : Members()) {
        SCOPED_TRACE(std::string(row.enumeration) + " " + row.text);
        EXPECT_EQ(row.toText(row.value), row.text);
        EXPECT_EQ(row.parse(row.text), row.value);
        // For "Offline" this tries "OFFLINE" and the next line "offline", and both must give the
        // same number as the original spelling.
        EXPECT_EQ(row.parse(Upper(row.text)), row.value);
        EXPECT_EQ(row.parse(StringToLower(row.text)), row.value);
    }
}

TEST(EnumNamesTest, TextsOutsideTheTableNameTheEnumerationAndTheInput)
{
    for (const MemberRow& row : Members()) {
        // For "trunk" the three inputs are "trunk " with a blank, "runk" and the empty text. They
        // show that the parser neither trims its input nor accepts part of a name.
        for (const std::string& bad : {std::string(row.text) + " ", std::string(row.text).substr(1), std::string()}) {
            SCOPED_TRACE(std::string(row.enumeration) + " '" + bad + "'");
            try {
                row.parse(bad);
                // Reached only when parse returned a value; an exception of another type would
                // leave the test body and fail it too.
                ADD_FAILURE() << "parsed";
            } catch (const PrivateExceptions::ParseEnumException& error) {
                // The input is repeated unchanged, so an empty one leaves "LinkType: " with its
                // trailing blank.
                EXPECT_EQ(error.getInfo(), std::string(row.enumeration) + ": " + bad);
                // Scripts see the public name ConfigError, not the private class caught here.
                EXPECT_EQ(error.getPublicName(), "ConfigError");
            }
        }
    }
}

TEST(EnumNamesTest, ValuesOutsideTheTableRaiseTheirEnumerationsError)
{
    try {
        ConvertLinkStatusToString(static_cast<LinkStatus>(4));
        ADD_FAILURE() << "converted";
    } catch (const InvalidEnumException<LinkStatus>& error) {
        // This error carries the qualified type name and the number, whereas the parse error above
        // has the bare enumeration name and the text.
        EXPECT_EQ(error.GetAdditionalInfo(), "API::LinkStatus: 4");
    }
    EXPECT_THROW(ConvertPhysicalInterfaceTypeToString(static_cast<PhysicalInterfaceType>(-1)),
                 InvalidEnumException<PhysicalInterfaceType>);
    EXPECT_THROW(ConvertLinkTypeToString(static_cast<LinkType>(2)), InvalidEnumException<LinkType>);
}

} // namespace
} // namespace API
