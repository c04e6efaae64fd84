/*
 * Checks how MACAddress turns text into six bytes and back, and how it compares. assign reports
 * bad text by returning false, FromString by throwing ParseError, and both are held to the same
 * tables of good and bad input. The remaining tests cover the exception's contents, stream output
 * and ordering.
 */
#include "common/MACAddress.h"

#include <array>
#include <iomanip>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Korbalux {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

TEST(MACAddressTest, AcceptsTheSeparatedGroupedAndBareForms)
{
    const Bytes ordered{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    struct Row {
        const char* text;
        Bytes bytes;
    };
    // Three groups give two bytes each, so "1.2.3" becomes 00 01 00 02 00 03. Separators may be
    // mixed or repeated, and the range check is on the value, not the digit count:
    // 0000000000000000ff is still 0xff.
    const Row rows[] = {
        {"00:11:22:33:44:55", ordered},
        {"00-11-22-33-44-55", ordered},
        {"00.11.22.33.44.55", ordered},
        {"00:11-22.33::44-.55", ordered},
        {"0011.2233.4455", ordered},
        {"001122334455", ordered},
        {"0:11:22:33:44:55", ordered},
        {"AA:bb:Cc:dD:ee:FF", {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
        {"ffff.ffff.ffff", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"1.2.3", {0x00, 0x01, 0x00, 0x02, 0x00, 0x03}},
        {" 00: 11:22:33:44:55", ordered},
        {"0000000000000000ff:11:22:33:44:55", {0xff, 0x11, 0x22, 0x33, 0x44, 0x55}},
        // Nothing after the last number is looked at.
        {"00:11:22:33:44:55:66", ordered},
        {"00:11:22:33:44:55 trailing", ordered},
        {"0011.2233.4455 x", ordered},
        {"00112233445566", ordered},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        MACAddress address;
        ASSERT_TRUE(address.assign(row.text));
        EXPECT_EQ(address.getBytes(), row.bytes);
        EXPECT_EQ(MACAddress::FromString(row.text), address);
    }
}

TEST(MACAddressTest, RefusesBadTextAndKeepsTheOldValue)
{
    const char* rows[] = {
        "",
        "1234",
        "0:1:2:3:4",
        "00:11",
        "0011223344",
        "zz:11:22:33:44:55",
        ":00:11:22:33:44:55",
        // Out of range instead of silently cut to the low bits.
        "100:11:22:33:44:55",
        "00:11:22:33:44:1ff",
        "10000.2233.4455",
        "ffffffffffffffffffff:1:2:3:4:5",
        "ffffffffffffffffffff.2233.4455",
    };
    // A nonzero start makes a partial write visible: "00:11:22:33:44:1ff" fails only at its sixth
    // number, after five good ones.
    const MACAddress before = MACAddress::FromString("02:00:00:00:00:01");
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        MACAddress address = before;
        EXPECT_FALSE(address.assign(text));
        EXPECT_EQ(address, before);
        EXPECT_THROW(MACAddress::FromString(text), MACAddress::ParseError);
    }
}

TEST(MACAddressTest, ParseErrorNamesItsTypeAndKeepsTheText)
{
    try {
        MACAddress::FromString("nope");
        FAIL() << "accepted";
    } catch (const MACAddress::ParseError& e) {
        EXPECT_STREQ(e.what(), "MACAddress.ParseError");
        EXPECT_EQ(e.text(), "nope");
    }
}

TEST(MACAddressTest, PrintsLowerCasePairsAndLeavesTheStreamAsItWas)
{
    std::ostringstream os;
    // The pairs need hexadecimal and zero fill; had either stayed behind in the stream, the 12
    // would print as "**c" or "012" instead of "*12".
    os << std::setfill('*') << MACAddress({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}) << ' ' << std::setw(3) << 12;
    EXPECT_EQ(os.str(), "00:1a:2b:3c:4d:5e *12");
    EXPECT_EQ(MACAddress::FromString("0A0B.0C0D.0E0F").toString(), "0a:0b:0c:0d:0e:0f");
}

TEST(MACAddressTest, OrdersByBytesInTransmissionOrder)
{
    // The fifth byte decides, 0 against 1; a comparison starting at the last byte would see ff
    // against 00 and reverse the order.
    EXPECT_LT(MACAddress::FromString("00:00:00:00:00:ff"), MACAddress::FromString("00:00:00:00:01:00"));
    EXPECT_EQ(MACAddress::FromString("001122334455"), MACAddress::FromString("00-11-22-33-44-55"));
}

} // namespace
} // namespace Korbalux
