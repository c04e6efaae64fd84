/*
 * Checks how IPv4 text is read, refused, printed and ordered, and how the address turns into the
 * version-neutral type. Reading is lenient about what stands before a number and strict about what
 * follows it. Assign reports bad text by returning false, IsValidAddress answers the same question
 * without an object, and FromString throws. Printing gives one canonical form, whichever accepted
 * spelling was read.
 */
#include "common/IPv4Address.h"

#include <array>
#include <climits>
#include <iomanip>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Korbalux {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

TEST(IPv4AddressTest, AcceptsTheDottedFormsAndItsLenientVariants)
{
    struct Row {
        const char* text;
        Bytes bytes;
    };
    // Each number may have blanks, a plus sign or leading zeros in front, and a run of dots
    // separates like a single one. "-0" passes because its value is zero. The number of digits is
    // not limited, so only the value counts: a long row of zeros before 255 is still 255.
    const Row rows[] = {
        {"1.2.3.4", {1, 2, 3, 4}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"255.255.255.255", {255, 255, 255, 255}},
        {"192.168.1.10", {192, 168, 1, 10}},
        // What a "%d" reader has always let through, and callers may send.
        {" 1.2.3.4", {1, 2, 3, 4}},
        {"1. 2.\t3. 4", {1, 2, 3, 4}},
        {"+1.2.3.4", {1, 2, 3, 4}},
        {"01.002.3.4", {1, 2, 3, 4}},
        {"1..2.3.4", {1, 2, 3, 4}},
        {"1.2...3.4", {1, 2, 3, 4}},
        {"-0.0.0.1", {0, 0, 0, 1}},
        {"0000000000000000000000255.1.1.1", {255, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        IPv4Address address;
        ASSERT_TRUE(address.assign(row.text));
        EXPECT_EQ(address.getBytes(), row.bytes);
        EXPECT_TRUE(IPv4Address::IsValidAddress(row.text));
        EXPECT_EQ(IPv4Address::FromString(row.text), address);
    }
}

TEST(IPv4AddressTest, RefusesBadTextAndKeepsTheOldValue)
{
    // A blank is refused after a number though allowed before one, and each value must lie within
    // 0 to 255. 4294967297 is 2^32 + 1 and would wrap to a harmless 1 in 32 bits; the last of the
    // large numbers, 2^64 + 1, does the same in 64. The final row has an explicit length of 8 to
    // keep its zero byte, which a reader stopping at the end of a C string would miss.
    const std::string rows[] = {
        "",
        "1.2.3",
        "1.2.3.4.5",
        "1.2.3.4 ",
        "1 .2.3.4",
        "1.2.3.4x",
        "256.1.1.1",
        "1.1.1.256",
        "-1.0.0.0",
        ".1.2.3.4",
        "1.2.3.",
        "a.b.c.d",
        "0x1.2.3.4",
        "1,2,3,4",
        "+.1.2.3",
        // Values a 32-bit "%d" would have overflowed on.
        "4294967297.1.1.1",
        "99999999999999999999.1.1.1",
        "1.2.3.18446744073709551617",
        std::string("1.2.3.4\0", 8),
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        IPv4Address address(0x0a000001);
        EXPECT_FALSE(address.assign(text));
        EXPECT_EQ(address.toString(), "10.0.0.1");
        EXPECT_FALSE(IPv4Address::IsValidAddress(text));
    }
}

TEST(IPv4AddressTest, FromStringThrowsItsParseErrorWithTheText)
{
    try {
        IPv4Address::FromString("x");
        FAIL() << "accepted";
    } catch (const IPv4Address::ParseError& e) {
        EXPECT_STREQ(e.what(), "IPv4Address.ParseError");
        // The error carries the refused text, so a handler can name it without having kept the
        // input.
        EXPECT_EQ(e.text(), "x");
    }
}

TEST(IPv4AddressTest, NumberConstructorPutsTheMostSignificantOctetFirst)
{
    // Read byte by byte, c0 00 02 01 is 192, 0, 2, 1.
    EXPECT_EQ(IPv4Address(0xc0000201u).toString(), "192.0.2.1");
    EXPECT_EQ(IPv4Address(0xffffff00u).toString(), "255.255.255.0");
    EXPECT_EQ(IPv4Address(0u).toString(), "0.0.0.0");
}

TEST(IPv4AddressTest, TextRoundTripsThroughTheCanonicalForm)
{
    for (const char* text : {"0.0.0.0", "10.0.0.1", "192.0.2.255", "255.255.255.255"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IPv4Address::FromString(text).toString(), text);
    }
    // Leading zeros do not mean octal: 010 is read as 10, not 8.
    EXPECT_EQ(IPv4Address::FromString("010.000.0.01").toString(), "10.0.0.1");
}

TEST(IPv4AddressTest, PrintingIsDecimalAndLeavesTheStreamAsItWas)
{
    std::ostringstream os;
    // The stream is set to hexadecimal and filled with '*' beforehand. The address must ignore
    // both, yet leave them in force: the 10 after it still prints as "a", padded to four
    // characters.
    os << std::hex << std::setfill('*') << IPv4Address(0x0a0b0c0du) << ' ' << std::setw(4) << 10;
    EXPECT_EQ(os.str(), "10.11.12.13 ***a");
}

TEST(IPv4AddressTest, OrdersNumerically)
{
    // As text, "10" would sort before "9"; the octets have to be compared as numbers, the first
    // one first.
    const IPv4Address a = IPv4Address::FromString("9.255.255.255");
    const IPv4Address b = IPv4Address::FromString("10.0.0.0");
    const IPv4Address c = IPv4Address::FromString("10.0.0.1");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(b, IPv4Address(0x0a000000u));
    EXPECT_NE(b, c);
}

TEST(IPv4AddressTest, VersionNeutralFormHasVersionZeroAndAZeroTail)
{
    const IPAddress ip = IPv4Address::FromString("10.1.2.3").toIPAddress();
    EXPECT_EQ(ip.getVersion(), IPAddress::V4);
    EXPECT_EQ(ip.getLength(), 4);
    // The twelve bytes not named here are zero, so comparing the whole array also checks the tail.
    const std::array<std::uint8_t, 16> bytes{10, 1, 2, 3};
    EXPECT_EQ(ip.getBytes(), bytes);
    EXPECT_EQ(ip.toString(), "10.1.2.3");
}

} // namespace
} // namespace Korbalux
