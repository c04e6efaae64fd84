/*
 * Checks how IPv4 and IPv6 addresses are packed into string nodes of a value tree and read back.
 * Writing yields one fixed spelling for each address, while reading accepts other spellings of it.
 * Addresses also work as list elements inside argument tuples, and a node that cannot be read
 * throws without touching the target.
 */
#include "rpc/AddressSupport.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "TreeFromText.h"
#include "TreeText.h"
#include "WireRows.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"

namespace Korbalux {
namespace {

using RPC::RecursiveAttribute;
using RPC::Testing::RunBothWays;
using RPC::Testing::TreeFromText;
using RPC::Testing::TreeText;

TEST(AddressSupportTest, AddressesTravelAsTheirCanonicalText)
{
    // The integer holds the first octet in its highest byte: 0xc0000201 splits into c0, 00, 02, 01
    // and is written as 192.0.2.1.
    RunBothWays<IPv4Address>(
        {
            {"plain", IPv4Address(0x0a000001u), R"(str["10.0.0.1"])"},
            {"no leading zeros", IPv4Address(0xc0000201u), R"(str["192.0.2.1"])"},
            {"all ones", IPv4Address(0xffffffffu), R"(str["255.255.255.255"])"},
        },
        IPv4Address(0x01020304u));
    RunBothWays<IPv6Address>(
        {
            {"never shortened", IPv6Address::FromString("2001:db8::1"),
             R"(str["2001:0db8:0000:0000:0000:0000:0000:0001"])"},
            {"never dotted", IPv6Address::FromString("::ffff:192.0.2.1"),
             R"(str["0000:0000:0000:0000:0000:ffff:c000:0201"])"},
            {"all zero", IPv6Address(), R"(str["0000:0000:0000:0000:0000:0000:0000:0000"])"},
        },
        IPv6Address::FromString("fe80::1"));
}

TEST(AddressSupportTest, ReadersAcceptEveryTextTheAddressTypesRead)
{
    IPv6Address v6;
    Unpack(TreeFromText(R"(str["FE80::1"])"), v6);
    EXPECT_EQ(v6, IPv6Address::FromString("fe80:0:0:0:0:0:0:1"));
    IPv4Address v4;
    // A leading zero does not mean octal: "010" reads as 10, not 8, hence the 0x0a in the expected
    // value.
    Unpack(TreeFromText(R"(str["010.0.0.1"])"), v4);
    EXPECT_EQ(v4, IPv4Address(0x0a000001u));
}

TEST(AddressSupportTest, AddressListsNestInArgumentTuples)
{
    const std::vector<IPv4Address> sources = {IPv4Address(0x0a000001u), IPv4Address(0x0a000002u)};
    EXPECT_EQ(TreeText(RPC::Pack(std::make_tuple(RPC::RemoteId(5), sources))),
              R"(list[i64[5], list[str["10.0.0.1"], str["10.0.0.2"]]])");
    // An empty address list still takes its place in the tuple as an empty list node, so the
    // argument count stays two.
    EXPECT_EQ(TreeText(RPC::Pack(std::make_tuple(RPC::RemoteId(5), std::vector<IPv6Address>{}))),
              "list[i64[5], list[]]");

    std::vector<IPv6Address> read;
    RPC::Unpack(TreeFromText(R"(list[str["::1"], str["fe80::2"]])"), read);
    EXPECT_EQ(read, (std::vector<IPv6Address>{IPv6Address::FromString("::1"), IPv6Address::FromString("fe80::2")}));
}

TEST(AddressSupportTest, BadAddressNodesLeaveTheTargetUnchanged)
{
    const IPv4Address before(0x01020304u);
    struct Row {
        const char* name;
        const char* tree;
        // EXPECT_THROW needs the exception type at compile time, so each row carries a function
        // instead of a type. The lambdas capture nothing, which lets them convert to this plain
        // pointer.
        void (*expectThrow)(const RecursiveAttribute&, IPv4Address&);
    };
    // The kind of failure decides the exception: unreadable text gives ParseError, a node of
    // integers gives bad_cast, and a string node holding no values gives out_of_range.
    const Row rows[] = {
        {"out of range", R"(str["300.1.1.1"])",
         [](const RecursiveAttribute& in, IPv4Address& out) {
             EXPECT_THROW(Unpack(in, out), IPv4Address::ParseError);
         }},
        {"not an address", R"(str["fe80::1"])",
         [](const RecursiveAttribute& in, IPv4Address& out) {
             EXPECT_THROW(Unpack(in, out), IPv4Address::ParseError);
         }},
        {"another kind", "i32[1]",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), std::bad_cast); }},
        {"no value", "str[]",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), std::out_of_range); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh copy, so a target changed by one row cannot affect the
        // next.
        IPv4Address target = before;
        row.expectThrow(TreeFromText(row.tree), target);
        EXPECT_EQ(target, before);
    }

    IPv6Address v6 = IPv6Address::FromString("fe80::1");
    EXPECT_THROW(Unpack(TreeFromText(R"(str[""])"), v6), IPv6Address::ParseError);
    // A second "::" is refused because the number of zero groups each one stands for would be
    // ambiguous.
    EXPECT_THROW(Unpack(TreeFromText(R"(str["1::2::3"])"), v6), IPv6Address::ParseError);
    EXPECT_EQ(v6, IPv6Address::FromString("fe80::1"));
}

} // namespace
} // namespace Korbalux
