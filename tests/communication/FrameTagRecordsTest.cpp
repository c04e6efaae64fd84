/*
 * Checks how the tag format and tag metrics records travel as a wire list of two int32 values.
 * Tables of records and their text forms cover the ordinary cases, and further tests cover
 * nesting, unknown tag types and malformed trees. An unknown type is handled differently by
 * direction: packing throws, while unpacking returns normally and leaves the record alone. A
 * malformed tree throws and must also leave the record unchanged.
 */
#include "communication/FrameTagRecords.h"

#include <stdexcept>
#include <tuple>
#include <typeinfo>

#include <gtest/gtest.h>

#include "rpc/RemoteId.h"
#include "rpc/TreeFromText.h"
#include "rpc/TreeText.h"
#include "rpc/WireRows.h"

namespace packet {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Testing::RunBothWays;
using Korbalux::RPC::Testing::TreeFromText;
using Korbalux::RPC::Testing::TreeText;

TEST(FrameTagRecordsTest, TagRecordsTravelAsTwoInt32)
{
    // The tag type comes first and the format code second. The time stamp row, 0 and 2, would
    // expose swapped fields; the sequence number row has 1 in both places and could not.
    RunBothWays<packet::TagFormat>(
        {
            {"time stamp", {packet::TimeStamp, packet::TagFormat::TenNanoseconds}, "list[i32[0], i32[2]]"},
            {"sequence number",
             {packet::SequenceNumber, packet::TagFormat::SequenceNumber_0_CRC},
             "list[i32[1], i32[1]]"},
            // The format code is the server's business; it passes unchecked.
            {"unknown format code", {packet::TimeStamp, -5}, "list[i32[0], i32[-5]]"},
        },
        packet::TagFormat{packet::SequenceNumber, 7});
    // Unsigned values keep their 32 bits and are read as signed: 4294967295 - 4294967296 = -1, and
    // 2147483648 - 4294967296 = -2147483648.
    RunBothWays<packet::TagMetrics>(
        {
            {"typical", {8, 4}, "list[i32[8], i32[4]]"},
            {"unsigned beyond int32", {4294967295u, 2147483648u}, "list[i32[-1], i32[-2147483648]]"},
        },
        packet::TagMetrics{1, 1});
}

TEST(FrameTagRecordsTest, RecordsNestInArgumentTuples)
{
    // The record stays a list of its own inside the argument list; its two values are not
    // flattened into it.
    EXPECT_EQ(TreeText(Korbalux::RPC::Pack(std::make_tuple(Korbalux::RPC::RemoteId(5), TagMetrics{8, 4}))),
              "list[i64[5], list[i32[8], i32[4]]]");
}

TEST(FrameTagRecordsTest, TagFormatOfUnknownTypeCannotBePacked)
{
    // 2 comes directly after the known types 0 and 1, and 4294967295 has the same bits as -1.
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

TEST(FrameTagRecordsTest, TagFormatReplyOfUnknownTypeLeavesTheRecord)
{
    packet::TagFormat zeroed;
    Unpack(TreeFromText("list[i32[7], i32[2]]"), zeroed);
    // Nothing is thrown, and the record equals an untouched one, so the caller cannot see from it
    // that the type was unknown.
    EXPECT_EQ(zeroed, (packet::TagFormat{packet::TimeStamp, 0}));

    packet::TagFormat set{packet::SequenceNumber, 1};
    Unpack(TreeFromText("list[i32[-1], i32[0]]"), set);
    // The format stays 1 although the reply carried 0, so an unknown type discards the whole reply
    // and not just its first value.
    EXPECT_EQ(set, (packet::TagFormat{packet::SequenceNumber, 1}));
}

TEST(FrameTagRecordsTest, MalformedTagRecordsThrowAndLeaveTheRecord)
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
        // The starting values differ from both the defaults and the values in the trees, so
        // neither a reset nor a half-finished write would go unnoticed.
        packet::TagMetrics metrics{3, 5};
        packet::TagFormat format{packet::SequenceNumber, 1};
        if (row.outOfRange) {
            EXPECT_THROW(Unpack(tree, metrics), std::out_of_range);
            // Type 8 is unknown, yet the tree with one child must throw instead of being skipped,
            // so the second child has to be read before the type is judged.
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
} // namespace packet
