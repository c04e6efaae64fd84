/*
 * Checks how a tree becomes protobuf wire bytes and back, which foreign or broken bytes the
 * decoder takes or refuses, and how elements are counted on the bytes alone. Trees are compared
 * through TreeText, which writes a node's type and values as text. The table of accepted forms
 * feeds three tests: direct decoding, comparison with the protobuf parser, and counting. The
 * malformed table feeds the failure test and the same comparison. A row added to either is
 * therefore held to all of its table's tests.
 */
#include "rpc/Serialization.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "rpc/WireDecoder.h"
#include "rpc/WireLimits.h"
#include "rpc/detail/ProtobufDecode.h"
#include "tests/rpc/TreeText.h"

namespace Korbalux::RPC {
namespace {

using Testing::Bytes;
using Testing::HexText;
using Testing::TreeText;

// The one message every malformed input must fail with. As a std::string it makes the comparison
// with what() one of text, not of pointers.
const std::string kFailedText = "Failed to deserialize message.";

RecursiveAttribute list(std::vector<RecursiveAttribute> children) { return Pack(std::move(children)); }

// One tree and its only accepted encoding; `hex` is used both as the expected output and as the
// input decoded back.
struct EncodingRow {
    const char* name;
    RecursiveAttribute tree;
    const char* hex;
};

TEST(SerializationTest, TreesEncodeToTheseExactBytesAndBack)
{
    // Reading the first row: 08 is the key of field 1, the type, and 02 says INT32; 1A is field 3
    // with a length, 01 is that length and 05 the value. Types run from 1 to 5: list, int32,
    // int64, double, string. A negative int32 is widened to 64 bits first, hence the length 0A for
    // -1. Numbers are packed into one block, while each string gets an entry of its own, even an
    // empty one.
    const EncodingRow rows[] = {
        {"int 5", Pack(5), "08 02 1A 01 05"},
        {"default tree", RecursiveAttribute(), "08 02"},
        {"double 1.5", Pack(1.5), "08 04 2A 08 00 00 00 00 00 00 F8 3F"},
        {"list of a string and int64 -1", list({Pack(std::string("ab")), Pack(-1LL)}),
         "08 01 12 06 08 05 32 02 61 62 12 0E 08 03 22 0A FF FF FF FF FF FF FF FF FF 01"},
        {"empty byte vector", Pack(std::vector<unsigned char>{}), "08 05 32 00"},
        {"empty list", list({}), "08 01"},
        {"string vector without elements", Pack(std::vector<std::string>{}), "08 05"},
        {"negative int32 takes ten bytes", Pack(-1), "08 02 1A 0A FF FF FF FF FF FF FF FF FF 01"},
        {"two strings, one entry each", Pack(std::vector<std::string>{"a", ""}), "08 05 32 01 61 32 00"},
    };
    for (const EncodingRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HexText(Serialize(row.tree)), row.hex);
        EXPECT_EQ(TreeText(Deserialize(Bytes(row.hex))), TreeText(row.tree));
    }
}

struct DecodingRow {
    const char* name;
    const char* hex;
    const char* tree;
};

// Forms a peer may send that this library never writes: each decodes as the
// protobuf library's parser reads it.
const DecodingRow kDecodingRows[] = {
    {"int32 values not packed", "08 02 18 05 18 06", "i32[5, 6]"},
    {"int64 values not packed", "08 03 20 07", "i64[7]"},
    {"packed and unpacked int32 mixed, in order of arrival", "08 02 18 01 1A 02 02 03 18 04 1A 00", "i32[1, 2, 3, 4]"},
    {"packed and unpacked int64 mixed", "08 03 22 01 07 20 08 22 01 09", "i64[7, 8, 9]"},
    {"doubles not packed", "08 04 29 00 00 00 00 00 00 F8 3F 2A 08 00 00 00 00 00 00 00 C0",
     "f64[0x3ff8000000000000, 0xc000000000000000]"},
    {"empty packed double block", "08 04 2A 00", "f64[]"},
    {"int32 keeps the low 32 bits of a wider varint", "08 02 18 85 80 80 80 10 1A 05 FF FF FF FF 0F", "i32[5, -1]"},
    {"ten-byte negative int32, packed and not",
     "08 02 18 FE FF FF FF FF FF FF FF FF 01 1A 0A FD FF FF FF FF FF FF FF FF 01", "i32[-2, -3]"},
    {"tenth varint byte keeps only its lowest bit", "08 03 20 80 80 80 80 80 80 80 80 80 7F",
     "i64[-9223372036854775808]"},
    {"strings beside an INT32 type are dropped", "08 02 32 01 61 1A 01 05", "i32[5]"},
    {"values of a LIST message are ignored", "08 01 1A 01 05", "list[]"},
    {"nested message of an INT32 message is checked, then dropped", "08 02 12 02 08 05 1A 01 05", "i32[5]"},
    {"unknown field numbers are skipped", "08 02 38 01 1A 01 05", "i32[5]"},
    {"unknown fixed64, fixed32 and length-delimited fields are skipped",
     "08 02 39 01 02 03 04 05 06 07 08 3D 01 02 03 04 3A 02 08 06 1A 01 05", "i32[5]"},
    {"unknown groups are skipped, nested ones too", "08 02 3B 38 01 43 32 00 44 3C 1A 01 05", "i32[5]"},
    {"a known field number with another wire type is skipped",
     "08 02 0D 01 02 03 04 10 05 1D 01 00 00 00 21 00 00 00 00 00 00 00 00 30 01 1A 01 05", "i32[5]"},
    {"a group under a known field number is skipped", "08 02 13 08 05 14 1A 01 05", "i32[5]"},
    {"type written after the values", "1A 01 05 08 02", "i32[5]"},
    {"last type wins", "08 05 08 02", "i32[]"},
    {"a type outside 1 to 5 after a valid one is ignored", "08 02 08 06 08 00", "i32[]"},
    {"type is checked on its value cut to 32 bits", "08 82 80 80 80 10", "i32[]"},
    {"tag written in more bytes than needed", "88 80 00 02 9A 00 01 05", "i32[5]"},
    {"tag bits past 32 are dropped", "88 80 80 80 10 03", "i64[]"},
    {"length written in more bytes than needed", "08 05 32 81 80 80 80 00 61", "str[\"a\"]"},
};

// Values can arrive before the type, and a later type replaces an earlier one, so what a message
// holds is settled only at its end. Integers too wide for their field are cut, not refused: 85 80
// 80 80 10 is 2^32 + 5 and reads as the int32 5.
TEST(SerializationTest, DecodingAcceptsEveryStandardFormOfTheSchema)
{
    for (const DecodingRow& row : kDecodingRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Deserialize(Bytes(row.hex))), row.tree);
    }
}

// Holds bytes instead of hex text because the deeply nested rows are generated.
struct MalformedRow {
    const char* name;
    std::string bytes;
};

// The innermost node is a default tree, encoded as 08 02, so `levels` counts the lists around it:
// nested(2) is a list in a list holding an empty INT32 node.
std::string nested(int levels)
{
    RecursiveAttribute tree = RecursiveAttribute();
    for (int i = 0; i < levels; ++i) {
        tree = list({tree});
    }
    return Serialize(tree);
}

// `message` as the only child of `levels` nested lists.
std::string inLists(std::string message, int levels)
{
    for (int i = 0; i < levels; ++i) {
        const std::string prefix = Bytes("08 01 12");
        std::string length;
        // Writes the length as a varint, seven bits at a time from the lowest, with 0x80 set while
        // more follow: 300 gives AC 02. Testing length.empty() makes sure that a size of zero
        // still yields one byte.
        for (std::size_t n = message.size(); length.empty() || n != 0; n >>= 7) {
            length += static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
        }
        message = prefix + length + message;
    }
    return message;
}

// `levels` unknown groups nested in an INT32 message.
std::string nestedGroups(int levels)
{
    // 3B opens and 3C closes a group of field 7, which the schema does not know: 7 * 8 + 3 and 7 *
    // 8 + 4. All are opened before the first is closed, so the depth reached equals `levels`.
    return Bytes("08 02") + std::string(static_cast<std::size_t>(levels), '\x3B') +
           std::string(static_cast<std::size_t>(levels), '\x3C');
}

// Lists and groups draw on the same depth limit: one group inside kMaxMessageNestingDepth lists is
// already one level too many. The type rows differ from an accepted one by a single value: 86 80
// 80 80 10 is cut to 6, outside 1 to 5, where 82 80 80 80 10 is cut to 2.
const MalformedRow kMalformedRows[] = {
    {"empty input lacks the type", ""},
    {"type outside 1 to 5 leaves the type missing", Bytes("08 06")},
    {"type 0", Bytes("08 00")},
    {"type valid only in bits past 32", Bytes("08 86 80 80 80 10")},
    {"type only inside a nested message", Bytes("12 02 08 02")},
    {"second nested message lacks its type", Bytes("08 01 12 02 08 02 12 00")},
    {"nested message of an INT32 message lacks its type", Bytes("08 02 12 00 1A 01 05")},
    {"packed block longer than the input", Bytes("08 02 1A 05 01")},
    {"packed block ends inside a varint", Bytes("08 02 1A 01 80 18 01")},
    {"string longer than the input", Bytes("08 05 32 03 61")},
    {"length of more than five bytes", Bytes("08 05 32 80 80 80 80 80 00")},
    {"nested message longer than its parent", Bytes("08 01 12 04 08 01 12 05 08 02 08 02 08 02")},
    {"truncated varint", Bytes("08 02 1A 01 FF")},
    {"varint longer than ten bytes", Bytes("08 02 18 FF FF FF FF FF FF FF FF FF FF 01")},
    {"tag longer than five bytes", Bytes("08 02 F8 80 80 80 80 00 01")},
    {"double block not a multiple of eight", Bytes("08 04 2A 03 00 00 00")},
    {"unpacked double cut short", Bytes("08 04 29 00 00 00")},
    {"unknown fixed64 cut short", Bytes("08 02 39 00 00 00 00")},
    {"unknown fixed32 cut short", Bytes("08 02 3D 00 00")},
    {"zero tag", Bytes("00 08 02")},
    {"zero tag after the type", Bytes("08 02 00")},
    {"zero tag inside a nested message", Bytes("08 01 12 03 08 02 00")},
    {"field number zero", Bytes("08 02 02 00")},
    {"wire type 6", Bytes("08 02 3E")},
    {"wire type 7", Bytes("08 02 3F")},
    {"end-group tag without a group", Bytes("08 02 0C")},
    {"group never closed", Bytes("08 02 3B 38 01")},
    {"group closed by another field's end tag", Bytes("08 02 3B 44")},
    {"group cut by the end of its nested message", Bytes("08 01 12 03 08 02 3B 3C")},
    {"groups nested deeper than the limit", nestedGroups(kMaxMessageNestingDepth + 1)},
    {"group inside the deepest message allowed", inLists(Bytes("08 02 3B 3C"), kMaxMessageNestingDepth)},
    {"nested deeper than the limit", nested(kMaxMessageNestingDepth + 1)},
};

TEST(SerializationTest, MalformedBytesFailAndLeaveTheTargetAsItWas)
{
    for (const MalformedRow& row : kMalformedRows) {
        SCOPED_TRACE(row.name);
        // The target starts with a recognisable value, so that a decoder writing into it before
        // the whole input is checked would be caught, even when it throws afterwards.
        RecursiveAttribute out = Pack(std::string("kept"));
        try {
            Deserialize(row.bytes, out);
            ADD_FAILURE() << "decoded to " << TreeText(out);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), kFailedText);
        }
        EXPECT_EQ(TreeText(out), "str[\"kept\"]");
    }
}

TEST(SerializationTest, NestingUpToTheLimitDecodes)
{
    const RecursiveAttribute tree = Deserialize(nested(kMaxMessageNestingDepth));
    // Only the start of the text is compared, enough to show that lists were decoded and not an
    // empty tree.
    EXPECT_EQ(TreeText(tree).substr(0, 10), "list[list[");
    EXPECT_EQ(TreeText(Deserialize(nestedGroups(kMaxMessageNestingDepth))), "i32[]");
    // One list fewer leaves room for the group, which takes the last level allowed; the malformed
    // table holds the same input one list deeper.
    EXPECT_EQ(TreeText(Deserialize(inLists(Bytes("08 02 3B 3C"), kMaxMessageNestingDepth - 1))).substr(0, 10),
              "list[list[");
}

// The tables above hold forms chosen for being easy to get wrong; the protobuf
// library's own parser is the judge of what they mean.
TEST(SerializationTest, EveryTableRowDecodesAsTheProtobufParserReadsIt)
{
    // Folds the verdict, the error's text and the target's state after a failure into one string,
    // so a single comparison covers all three. The "failed: " prefix keeps a failure that left the
    // target alone from looking like a successful decoding.
    const auto outcome = [](const std::string& bytes, auto decode) {
        RecursiveAttribute tree = Pack(std::string("kept"));
        try {
            decode(bytes, tree);
        } catch (const std::runtime_error& e) {
            return std::string("failed: ") + e.what() + " " + TreeText(tree);
        }
        return TreeText(tree);
    };
    // Deserialize also has a form that returns the tree, so its bare name could not be deduced for
    // the `decode` parameter; the lambda picks the form with a target.
    const auto direct = [](const std::string& bytes, RecursiveAttribute& out) { Deserialize(bytes, out); };
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const DecodingRow& row : kDecodingRows) {
        inputs.emplace_back(row.name, Bytes(row.hex));
    }
    for (const MalformedRow& row : kMalformedRows) {
        inputs.emplace_back(row.name, row.bytes);
    }
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcome(bytes, direct), outcome(bytes, Detail::DeserializeWithProtobuf));
    }
}

// The elements of a node as decoded: children, numbers or texts.
struct LengthOf {
    // Stays 0 unless the visitor is called; the template accepts a node's vector whatever its
    // element type.
    std::size_t length = 0;
    template <typename T>
    void operator()(const std::vector<T>& values)
    {
        length = values.size();
    }
};

// The count is read from `counter` after apply, so the wrapper has to work on that very object and
// not on a copy.
std::size_t Length(const RecursiveAttribute& tree)
{
    LengthOf counter;
    RecursiveAttribute::GenericVisitorWrapper<LengthOf> wrapper(counter);
    tree.apply(wrapper);
    return counter.length;
}

TEST(SerializationTest, ANodesElementsCountedOnItsBytesAreThoseItDecodesTo)
{
    for (const DecodingRow& row : kDecodingRows) {
        SCOPED_TRACE(row.name);
        // The count has to follow the decoder's rules, not merely add up entries: 18 01, 1A 02 02
        // 03, 18 04 and 1A 00 give 1 + 2 + 1 + 0 = 4, while a string beside an INT32 type adds
        // nothing.
        EXPECT_EQ(CountWireElements(Bytes(row.hex)), Length(Deserialize(Bytes(row.hex))));
    }
    // The bytes of the node counted are checked as they are counted.
    for (const char* malformed : {"", "08 06", "08 02 1A 01 FF", "08 02 00", "08 01 12 05 08 02"}) {
        SCOPED_TRACE(malformed);
        // No count at all, as opposed to 0, marks bytes that cannot be read. In the last input the
        // nested message claims five bytes where two are left.
        EXPECT_EQ(CountWireElements(Bytes(malformed)), std::nullopt);
    }
}

TEST(SerializationTest, ANodeIsFoundAndCountedByItsPathWithoutDecodingTheRest)
{
    const std::string bytes = Serialize(
        list({Pack(std::string("a")),
              list({list({Pack(std::vector<long long>{1, 2, 3})}), list({}), list({Pack(std::vector<long long>{4})})}),
              Pack(std::vector<int>{7, 8})}));
    struct Row {
        const char* name;
        std::vector<std::size_t> path;
        std::optional<std::size_t> count;
    };
    // Paths are indices from zero, one per list entered. With kEveryElement the counts of all the
    // elements are added: under {1, kEveryElement} the three lists hold 1 + 0 + 1 = 2. An element
    // lacking the rest of the path voids the whole sum: the empty middle list has no first
    // element, so the result is no count instead of 3 + 1 = 4. Numbers are no nodes, so a path
    // cannot enter them.
    const Row rows[] = {
        {"the root", {}, 3},
        {"a text node", {0}, 1},
        {"a list", {1}, 3},
        {"numbers two lists down", {1, 0, 0}, 3},
        {"an empty list", {1, 1}, 0},
        {"every element, added up", {1, kEveryElement}, 2},
        {"every element's first, added up", {1, kEveryElement, 0}, std::nullopt},
        {"past the last element", {3}, std::nullopt},
        {"into a node of numbers", {2, 0}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CountWireElements(bytes, row.path), row.count);
    }
    const std::array<std::size_t, 2> firstOfSecond{1, 0};
    const std::optional<std::string_view> node = WireNodeAt(bytes, firstOfSecond);
    ASSERT_TRUE(node);
    EXPECT_EQ(TreeText(Deserialize(std::string(*node))), "list[i64[1, 2, 3]]");
    std::vector<std::string> elements;
    // The encoded list is a temporary that ends with this statement, so each element is decoded
    // inside the callback and its text kept, not its view.
    EXPECT_TRUE(ForEachWireElement(Serialize(list({Pack(1), Pack(2)})), [&elements](std::string_view element) {
        elements.push_back(TreeText(Deserialize(std::string(element))));
        return true;
    }));
    EXPECT_EQ(elements, (std::vector<std::string>{"i32[1]", "i32[2]"}));
    // The callback would accept anything, so the false comes from the node itself: it holds a
    // number and has no element nodes to visit.
    EXPECT_FALSE(ForEachWireElement(Serialize(Pack(1)), [](std::string_view) { return true; }));
}

// A STRING message whose encoding is exactly `size` bytes: type (2 bytes), the
// entry key (1), a four-byte length and the text.
std::string stringMessageOfSize(std::size_t size)
{
    // Seven bytes of overhead hold only while the text's length needs four varint bytes, from 2^21
    // to 2^28 - 1. A limit moved outside that range fails the size check below, and a `size` under
    // 7 would wrap around.
    std::string bytes = Serialize(Pack(std::string(size - 7, 'x')));
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

TEST(SerializationTest, PayloadsAreAcceptedUpToTheDecodedPayloadLimit)
{
    // The limit is inclusive and applies to the encoded bytes, not to the text: the same
    // well-formed message passes at the limit and fails one byte above it.
    EXPECT_NO_THROW(Deserialize(stringMessageOfSize(kMaxDecodedPayloadBytes)));
    EXPECT_THROW(Deserialize(stringMessageOfSize(kMaxDecodedPayloadBytes + 1)), std::runtime_error);
}

double fromBits(std::uint64_t bits)
{
    double value;
    // Copying the bytes keeps the exact pattern, including a NaN's payload, without reading an
    // integer through a double pointer.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SerializationTest, EveryTreeSurvivesEncodingBitForBit)
{
    // Values that a careless conversion would alter: the ends of each integer range, negative
    // zero, a NaN with payload bits, the smallest denormal. The explicit length 2 keeps the text's
    // leading zero byte, at which a plain literal would end.
    const RecursiveAttribute tree = list({
        Pack(std::vector<int>{std::numeric_limits<int>::min(), -1, 0, std::numeric_limits<int>::max()}),
        Pack(std::vector<long long>{std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}),
        Pack(std::vector<double>{-0.0, std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), fromBits(0x7ff8000000000123ull),
                                 std::numeric_limits<double>::denorm_min()}),
        Pack(std::vector<std::string>{std::string("\0\xff", 2), "", "text"}),
        list({list({}), RecursiveAttribute(), Pack(std::vector<std::string>{}), list({Pack(true)})}),
    });
    // Compared as text because a NaN is unequal even to itself; TreeText writes doubles as their
    // bits, so negative zero and the payload count too.
    EXPECT_EQ(TreeText(Deserialize(Serialize(tree))), TreeText(tree));
}

TEST(SerializationTest, ATreeHoldingAnEmptyHandleIsNotEncoded)
{
    RecursiveAttribute moved = Pack(1);
    RecursiveAttribute keep = std::move(moved);
    // The empty handle must be found inside a list as well as at the root; `keep` holds the valid
    // node, so only `moved` can cause the failure.
    EXPECT_THROW(Serialize(list({keep, moved})), std::runtime_error);
    EXPECT_THROW(Serialize(moved), std::runtime_error);
}

} // namespace
} // namespace Korbalux::RPC
