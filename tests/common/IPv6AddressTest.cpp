/*
 * Checks how IPv6 text is read, refused, printed and ordered. Text is split into eight 16-bit
 * words, with a run of colons filling in the missing zero words and a dotted ending supplying the
 * last two. Output is the full form of eight groups of four lower-case digits, with nothing
 * shortened. Failure differs from the IPv4 type in two ways: a refused assign leaves the address
 * all zero, and an empty text makes assign throw.
 */
#include "common/IPv6Address.h"

#include <array>
#include <iomanip>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Korbalux {
namespace {

TEST(IPv6AddressTest, ReadsEveryFormIntoTheRightWords)
{
    struct Row {
        const char* text;
        const char* canonical;
    };
    const Row rows[] = {
        {"::", "0000:0000:0000:0000:0000:0000:0000:0000"},
        {"fe80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
        {"FE80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
        {"2001:db8::1", "2001:0db8:0000:0000:0000:0000:0000:0001"},
        {"1:2:3:4:5:6:7:8", "0001:0002:0003:0004:0005:0006:0007:0008"},
        {"abcd:EF01:2345:6789:aBcD:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
        {"1:2:3:4:5:6:7::", "0001:0002:0003:0004:0005:0006:0007:0000"},
        {"::2:3:4:5:6:7:8", "0000:0002:0003:0004:0005:0006:0007:0008"},
        {"1::8", "0001:0000:0000:0000:0000:0000:0000:0008"},
        {"1:2::7:8", "0001:0002:0000:0000:0000:0000:0007:0008"},
        {"::1", "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"1::", "0001:0000:0000:0000:0000:0000:0000:0000"},
        // Dotted endings.
        {"::ffff:10.0.0.1", "0000:0000:0000:0000:0000:ffff:0a00:0001"},
        {"::ffff:192.0.2.1", "0000:0000:0000:0000:0000:ffff:c000:0201"},
        {"1:2:3:4:5:6:10.0.0.1", "0001:0002:0003:0004:0005:0006:0a00:0001"},
        {"::10.0.0.1", "0000:0000:0000:0000:0000:0000:0a00:0001"},
        {"1::255.255.255.255", "0001:0000:0000:0000:0000:0000:ffff:ffff"},
        {"1:2:3:4::5:1.2.3.4", "0001:0002:0003:0004:0000:0005:0102:0304"},
        // Colon runs the shortened form has always admitted.
        {":", "0000:0000:0000:0000:0000:0000:0000:0000"},
        {":1:2", "0000:0000:0000:0000:0000:0000:0001:0002"},
        {"1:2:", "0001:0002:0000:0000:0000:0000:0000:0000"},
        {"1:::2", "0001:0000:0000:0000:0000:0000:0000:0002"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        IPv6Address address;
        ASSERT_TRUE(address.assign(row.text));
        EXPECT_EQ(address.toString(), row.canonical);
        EXPECT_TRUE(IPv6Address::IsValidAddress(row.text));
        // The canonical text reads back to the same value.
        EXPECT_EQ(IPv6Address::FromString(row.canonical), address);
    }
}

TEST(IPv6AddressTest, RefusesBadTextAndLeavesAllZero)
{
    const std::string rows[] = {
        "1",
        ":::",
        "1::2::3",
        "1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7",
        "12345::1",
        "g::1",
        "fe80::1/64",
        "fe80::1 ",
        " fe80::1",
        "10.0.0.1",
        "::ffff:256.0.0.1",
        "::ffff:01.0.0.1",
        "::ffff:1.2.3",
        "1:2:3:4:5:6:7:1.2.3.4",
        // A run of colons must stand for at least one zero word.
        "1:2:3:4:5:6:7:8::",
        "::1:2:3:4:5:6:7:8",
        "1:2:3:4::5:6:7:8",
        "1:2:3:4:5:6:7:8:",
        ":1:2:3:4:5:6:7:8",
        "1:2:3::4:5:6:1.2.3.4",
        "1:2:3:4:5:6::1.2.3.4",
        // Far more groups than sixteen bytes hold.
        "1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:10::",
        "::1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:10:11:12",
        "1:2:3:4:5:6:7:8:9:a:b:c::1.2.3.4",
        std::string("::1\0:2", 6),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        // Starting from a non-zero address shows that it is the failed assign that clears it. A
        // caller who needs the old value must keep a copy.
        IPv6Address address = IPv6Address::FromString("fe80::1");
        EXPECT_FALSE(address.assign(text));
        EXPECT_EQ(address, IPv6Address());
        EXPECT_FALSE(IPv6Address::IsValidAddress(text));
        EXPECT_THROW(IPv6Address::FromString(text), IPv6Address::ParseError);
    }
}

TEST(IPv6AddressTest, EmptyTextThrowsFromAssignButIsMerelyInvalid)
{
    IPv6Address address;
    // Other bad text makes assign return false, so a caller that passes on unchecked input has to
    // expect both outcomes.
    EXPECT_THROW(address.assign(""), IPv6Address::ParseError);
    EXPECT_THROW(IPv6Address::FromString(""), IPv6Address::ParseError);
    // Validation feeds callers' own error reporting; it must answer, not throw.
    EXPECT_FALSE(IPv6Address::IsValidAddress(""));
}

TEST(IPv6AddressTest, ParseErrorNamesItsTypeAndKeepsTheText)
{
    try {
        IPv6Address::FromString("nope");
        FAIL() << "accepted";
    } catch (const IPv6Address::ParseError& e) {
        EXPECT_STREQ(e.what(), "IPv6Address.ParseError");
        // The text is kept as it was given, ready for a message to the user.
        EXPECT_EQ(e.text(), "nope");
    }
}

TEST(IPv6AddressTest, WordsAreStoredHighByteFirst)
{
    // The word 2001 becomes the bytes 20 and 01, and abcd ends the array as ab, cd. The order is
    // the same on any machine, whatever its own byte order.
    const std::array<std::uint8_t, 16> expected{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd};
    EXPECT_EQ(IPv6Address::FromString("2001:db8::abcd").getBytes(), expected);
}

TEST(IPv6AddressTest, PrintingLeavesTheStreamAsItWas)
{
    std::ostringstream os;
    // The address pads its groups with zeros, so it has to put the stream's own fill character
    // back. The 7 after it shows that '*' is still in use.
    os << std::setfill('*') << IPv6Address::FromString("::1") << ' ' << std::setw(3) << 7;
    EXPECT_EQ(os.str(), "0000:0000:0000:0000:0000:0000:0000:0001 **7");
}

TEST(IPv6AddressTest, OrdersNumerically)
{
    // The first two differ across a word boundary: ::ffff is 65535 and ::1:0 is 65536. Comparing
    // the last word first would put them the wrong way round.
    const IPv6Address low = IPv6Address::FromString("::ffff");
    const IPv6Address mid = IPv6Address::FromString("::1:0");
    const IPv6Address high = IPv6Address::FromString("fe80::");
    EXPECT_LT(low, mid);
    EXPECT_LT(mid, high);
    EXPECT_EQ(IPv6Address::FromString("FE80::"), high);
}

TEST(IPv6AddressTest, VersionNeutralFormHasVersionOne)
{
    const IPv6Address address = IPv6Address::FromString("fe80::1");
    const IPAddress ip = address.toIPAddress();
    EXPECT_EQ(ip.getVersion(), IPAddress::V6);
    // All sixteen bytes count here, where the IPv4 form reports a length of four.
    EXPECT_EQ(ip.getLength(), 16);
    EXPECT_EQ(ip.getBytes(), address.getBytes());
}

} // namespace
} // namespace Korbalux
