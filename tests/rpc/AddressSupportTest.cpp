#include "rpc/AddressSupport.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "TreeFromText.h"
#include "TreeText.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"

namespace Korbalux {
namespace {

using RPC::RecursiveAttribute;
using RPC::Testing::TreeFromText;
using RPC::Testing::TreeText;

template <typename T>
struct WireRow {
    const char* name;
    T value;
    const char* tree;
};

// Packs the value and compares the tree; reads the tree into a target that
// starts elsewhere and compares the value.
template <typename T>
void RunBothWays(const std::vector<WireRow<T>>& rows, const T& elsewhere)
{
    // Unqualified, as generic packing code calls them: the overloads are found
    // in the value's own namespace.
    using RPC::Pack;
    using RPC::Unpack;
    for (const WireRow<T>& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Pack(row.value)), row.tree);
        T read = elsewhere;
        Unpack(TreeFromText(row.tree), read);
        EXPECT_EQ(read, row.value);
    }
}

TEST(AddressSupportTest, AddressesTravelAsTheirCanonicalText)
{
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

TEST(AddressSupportTest, TagRecordsTravelAsTwoInt32)
{
    RunBothWays<packet::TagFormat>(
        {
            {"time stamp", {packet::TimeStamp, packet::TagFormat::TenNanoseconds}, "list[i32[0], i32[2]]"},
            {"sequence number", {packet::SequenceNumber, packet::TagFormat::SequenceNumber_0_CRC},
             "list[i32[1], i32[1]]"},
            // The format code is the server's business; it passes unchecked.
            {"unknown format code", {packet::TimeStamp, -5}, "list[i32[0], i32[-5]]"},
        },
        packet::TagFormat{packet::SequenceNumber, 7});
    RunBothWays<packet::TagMetrics>(
        {
            {"typical", {8, 4}, "list[i32[8], i32[4]]"},
            {"unsigned beyond int32", {4294967295u, 2147483648u}, "list[i32[-1], i32[-2147483648]]"},
        },
        packet::TagMetrics{1, 1});
}

TEST(AddressSupportTest, ReadersAcceptEveryTextTheAddressTypesRead)
{
    IPv6Address v6;
    Unpack(TreeFromText(R"(str["FE80::1"])"), v6);
    EXPECT_EQ(v6, IPv6Address::FromString("fe80:0:0:0:0:0:0:1"));
    IPv4Address v4;
    Unpack(TreeFromText(R"(str["010.0.0.1"])"), v4);
    EXPECT_EQ(v4, IPv4Address(0x0a000001u));
}

TEST(AddressSupportTest, AddressListsAndRecordsNestInArgumentTuples)
{
    const std::vector<IPv4Address> sources = {IPv4Address(0x0a000001u), IPv4Address(0x0a000002u)};
    EXPECT_EQ(TreeText(RPC::Pack(std::make_tuple(RPC::RemoteId(5), sources))),
              R"(list[i64[5], list[str["10.0.0.1"], str["10.0.0.2"]]])");
    EXPECT_EQ(TreeText(RPC::Pack(std::make_tuple(RPC::RemoteId(5), std::vector<IPv6Address>{}))),
              "list[i64[5], list[]]");
    EXPECT_EQ(TreeText(RPC::Pack(std::make_tuple(RPC::RemoteId(5), packet::TagMetrics{8, 4}))),
              "list[i64[5], list[i32[8], i32[4]]]");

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
        void (*expectThrow)(const RecursiveAttribute&, IPv4Address&);
    };
    const Row rows[] = {
        {"out of range", R"(str["300.1.1.1"])",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), IPv4Address::ParseError); }},
        {"not an address", R"(str["fe80::1"])",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), IPv4Address::ParseError); }},
        {"another kind", "i32[1]",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), std::bad_cast); }},
        {"no value", "str[]",
         [](const RecursiveAttribute& in, IPv4Address& out) { EXPECT_THROW(Unpack(in, out), std::out_of_range); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IPv4Address target = before;
        row.expectThrow(TreeFromText(row.tree), target);
        EXPECT_EQ(target, before);
    }

    IPv6Address v6 = IPv6Address::FromString("fe80::1");
    EXPECT_THROW(Unpack(TreeFromText(R"(str[""])"), v6), IPv6Address::ParseError);
    EXPECT_THROW(Unpack(TreeFromText(R"(str["1::2::3"])"), v6), IPv6Address::ParseError);
    EXPECT_EQ(v6, IPv6Address::FromString("fe80::1"));
}

TEST(AddressSupportTest, TagFormatOfUnknownTypeCannotBePacked)
{
    for (const std::uint32_t type : {2u, 4294967295u}) {
        SCOPED_TRACE(type);
        try {
            Pack(packet::TagFormat{static_cast<packet::TagType>(type), 0});
            ADD_FAILURE() << "packed";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid tag format");
        }
    }
}

TEST(AddressSupportTest, TagFormatReplyOfUnknownTypeLeavesTheRecord)
{
    packet::TagFormat zeroed;
    Unpack(TreeFromText("list[i32[7], i32[2]]"), zeroed);
    EXPECT_EQ(zeroed, (packet::TagFormat{packet::TimeStamp, 0}));

    packet::TagFormat set{packet::SequenceNumber, 1};
    Unpack(TreeFromText("list[i32[-1], i32[0]]"), set);
    EXPECT_EQ(set, (packet::TagFormat{packet::SequenceNumber, 1}));
}

TEST(AddressSupportTest, MalformedTagRecordsThrowAndLeaveTheRecord)
{
    struct Row {
        const char* name;
        const char* tree;
        bool outOfRange; // otherwise std::bad_cast
    };
    const Row rows[] = {
        {"one child", "list[i32[8]]", true},
        {"no children", "list[]", true},
        {"child without value", "list[i32[8], i32[]]", true},
        {"not a list", "i32[8, 4]", false},
        {"child of another kind", R"(list[i32[1], str["4"]])", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RecursiveAttribute tree = TreeFromText(row.tree);
        packet::TagMetrics metrics{3, 5};
        packet::TagFormat format{packet::SequenceNumber, 1};
        if (row.outOfRange) {
            EXPECT_THROW(Unpack(tree, metrics), std::out_of_range);
            EXPECT_THROW(Unpack(tree, format), std::out_of_range);
        } else {
            EXPECT_THROW(Unpack(tree, metrics), std::bad_cast);
            EXPECT_THROW(Unpack(tree, format), std::bad_cast);
        }
        EXPECT_EQ(metrics, (packet::TagMetrics{3, 5}));
        EXPECT_EQ(format, (packet::TagFormat{packet::SequenceNumber, 1}));
    }
    // Children after the second are not part of the record.
    packet::TagMetrics metrics;
    Unpack(TreeFromText("list[i32[8], i32[4], i32[99]]"), metrics);
    EXPECT_EQ(metrics, (packet::TagMetrics{8, 4}));
}

} // namespace
} // namespace Korbalux
