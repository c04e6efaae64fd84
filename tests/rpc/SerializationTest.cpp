#include "rpc/Serialization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "rpc/WireLimits.h"
#include "tests/rpc/TreeText.h"

namespace Korbalux::RPC {
namespace {

using Testing::Bytes;
using Testing::HexText;
using Testing::TreeText;

const std::string kFailedText = "Failed to deserialize message.";

RecursiveAttribute list(std::vector<RecursiveAttribute> children) { return Pack(std::move(children)); }

struct EncodingRow {
    const char* name;
    RecursiveAttribute tree;
    const char* hex;
};

TEST(SerializationTest, TreesEncodeToTheseExactBytesAndBack) {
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

TEST(SerializationTest, DecodingAcceptsEveryStandardFormOfTheSchema) {
    const DecodingRow rows[] = {
        {"int32 values not packed", "08 02 18 05 18 06", "i32[5, 6]"},
        {"int64 values not packed", "08 03 20 07", "i64[7]"},
        {"strings beside an INT32 type are dropped", "08 02 32 01 61 1A 01 05", "i32[5]"},
        {"values of a LIST message are ignored", "08 01 1A 01 05", "list[]"},
        {"unknown field numbers are skipped", "08 02 38 01 1A 01 05", "i32[5]"},
        {"type written after the values", "1A 01 05 08 02", "i32[5]"},
        {"last type wins", "08 05 08 02", "i32[]"},
    };
    for (const DecodingRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TreeText(Deserialize(Bytes(row.hex))), row.tree);
    }
}

struct MalformedRow {
    const char* name;
    std::string bytes;
};

std::string nested(int levels) {
    RecursiveAttribute tree = RecursiveAttribute();
    for (int i = 0; i < levels; ++i) {
        tree = list({tree});
    }
    return Serialize(tree);
}

TEST(SerializationTest, MalformedBytesFailAndLeaveTheTargetAsItWas) {
    const MalformedRow rows[] = {
        {"empty input lacks the type", ""},
        {"type outside 1 to 5 leaves the type missing", Bytes("08 06")},
        {"type 0", Bytes("08 00")},
        {"second nested message lacks its type", Bytes("08 01 12 02 08 02 12 00")},
        {"packed block longer than the input", Bytes("08 02 1A 05 01")},
        {"string longer than the input", Bytes("08 05 32 03 61")},
        {"truncated varint", Bytes("08 02 1A 01 FF")},
        {"double block not a multiple of eight", Bytes("08 04 2A 03 00 00 00")},
        {"zero tag", Bytes("00 08 02")},
        {"end-group tag without a group", Bytes("08 02 0C")},
        {"nested deeper than the limit", nested(kMaxMessageNestingDepth + 1)},
    };
    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.name);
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

TEST(SerializationTest, NestingUpToTheLimitDecodes) {
    const RecursiveAttribute tree = Deserialize(nested(kMaxMessageNestingDepth));
    EXPECT_EQ(TreeText(tree).substr(0, 10), "list[list[");
}

// A STRING message whose encoding is exactly `size` bytes: type (2 bytes), the
// entry key (1), a four-byte length and the text.
std::string stringMessageOfSize(std::size_t size) {
    std::string bytes = Serialize(Pack(std::string(size - 7, 'x')));
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

TEST(SerializationTest, PayloadsAreAcceptedUpToTheDecodedPayloadLimit) {
    EXPECT_NO_THROW(Deserialize(stringMessageOfSize(kMaxDecodedPayloadBytes)));
    EXPECT_THROW(Deserialize(stringMessageOfSize(kMaxDecodedPayloadBytes + 1)), std::runtime_error);
}

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SerializationTest, EveryTreeSurvivesEncodingBitForBit) {
    const RecursiveAttribute tree = list({
        Pack(std::vector<int>{std::numeric_limits<int>::min(), -1, 0, std::numeric_limits<int>::max()}),
        Pack(std::vector<long long>{std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}),
        Pack(std::vector<double>{-0.0, std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), fromBits(0x7ff8000000000123ull),
                                 std::numeric_limits<double>::denorm_min()}),
        Pack(std::vector<std::string>{std::string("\0\xff", 2), "", "text"}),
        list({list({}), RecursiveAttribute(), Pack(std::vector<std::string>{}), list({Pack(true)})}),
    });
    EXPECT_EQ(TreeText(Deserialize(Serialize(tree))), TreeText(tree));
}

TEST(SerializationTest, ATreeHoldingAnEmptyHandleIsNotEncoded) {
    RecursiveAttribute moved = Pack(1);
    RecursiveAttribute keep = std::move(moved);
    EXPECT_THROW(Serialize(list({keep, moved})), std::runtime_error);
    EXPECT_THROW(Serialize(moved), std::runtime_error);
}

}  // namespace
}  // namespace Korbalux::RPC
