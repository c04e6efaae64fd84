/*
 * Checks the address type that holds either IP version and picks it from the text. The text is
 * tried as IPv6 first and as IPv4 after that, and an error from either attempt must surface as
 * this type's own ParseError. Comparison looks at the version before the bytes.
 */
#include "common/IPAddress.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Korbalux {
namespace {

TEST(IPAddressTest, TakesIPv6FirstThenIPv4)
{
    struct Row {
        const char* text;
        IPAddress::Version version;
        int length;
        const char* printed;
    };
    const Row rows[] = {
        {"10.1.2.3", IPAddress::V4, 4, "10.1.2.3"},
        {" +10.1.2.3", IPAddress::V4, 4, "10.1.2.3"},
        {"::1", IPAddress::V6, 16, "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"::ffff:10.1.2.3", IPAddress::V6, 16, "0000:0000:0000:0000:0000:ffff:0a01:0203"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const IPAddress ip(row.text);
        EXPECT_EQ(ip.getVersion(), row.version);
        EXPECT_EQ(ip.getLength(), row.length);
        EXPECT_EQ(ip.toString(), row.printed);
        std::ostringstream os;
        os << ip;
        EXPECT_EQ(os.str(), row.printed);
        EXPECT_EQ(IPAddress::FromString(row.printed), ip);
    }
}

TEST(IPAddressTest, BadTextThrowsItsOwnParseErrorEvenWhenEmpty)
{
    // The empty text is a case of its own, since the IPv6 reader throws its own error for it
    // instead of returning false. An exception of another type would escape the catch below and
    // fail the test.
    for (const std::string text : {"foo", "", "1.2.3.4.5", "1::2::3"}) {
        SCOPED_TRACE(text);
        try {
            IPAddress ip(text);
            ADD_FAILURE() << "accepted as " << ip;
        } catch (const IPAddress::ParseError& e) {
            EXPECT_STREQ(e.what(), "IPAddress.ParseError");
            EXPECT_EQ(e.text(), text);
        }
    }
}

TEST(IPAddressTest, IPv4ValuesIgnoreBytesBeyondTheirLength)
{
    std::array<std::uint8_t, 16> bytes{};
    // The two nines lie behind the four bytes an IPv4 address uses, so they must not affect
    // equality.
    bytes = {10, 0, 0, 1, 9, 9};
    EXPECT_EQ(IPAddress(IPAddress::V4, bytes), IPAddress("10.0.0.1"));
}

TEST(IPAddressTest, IPv4SortsBeforeIPv6)
{
    // By bytes alone the all-zero IPv6 address would come first; the version decides before them.
    EXPECT_LT(IPAddress("255.255.255.255"), IPAddress("::"));
    EXPECT_LT(IPAddress("10.0.0.1"), IPAddress("10.0.0.2"));
}

} // namespace
} // namespace Korbalux
