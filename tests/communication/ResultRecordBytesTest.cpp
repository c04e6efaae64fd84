// Result records read straight from reply bytes (rpc/RecordDecoding.h) against
// the same replies read through the value tree: the direct reader must give
// what the tree reader gives, or give up and leave the reply to it. And records
// written straight to bytes (rpc/RecordEncoding.h), which must be exactly the
// bytes the tree encoder writes.

#include "rpc/RecordDecoding.h"
#include "rpc/RecordEncoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "communication/ResultRecords.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/Serialization.h"
#include "rpc/TreeFromText.h"

namespace {

using namespace Korbalux::Communication;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Canonical::TryDecodeSuccess;
using Korbalux::RPC::Canonical::TryReadEach;
using Korbalux::RPC::Testing::TreeFromText;

// The code of a successful reply. The direct readers are given it and leave a reply with another
// code to the tree reader.
constexpr Korbalux::RPC::ResultCode kSuccess = 100;

// Builds a counter map from plain numbers. Each id is cast to the map's key type, so raw ids such
// as -3 can be used.
template <typename Map>
Map CountersOf(std::initializer_list<std::pair<int, long long>> entries)
{
    Map map;
    for (const auto& [id, value] : entries) {
        map[typename Map::key_type(id)] = value;
    }
    return map;
}

// Gives the reference bytes: the value is packed into a tree, and the tree is encoded as a success
// reply. The direct reader is fed these bytes, and the direct writer must match them.
template <typename T>
std::string SuccessBytes(const T& value)
{
    using Korbalux::Communication::Pack;
    using Korbalux::RPC::Pack;
    return Korbalux::RPC::EncodeReply(kSuccess, Pack(value));
}

// The value as the tree reader reads a code-100 reply; nothing where it fails.
template <typename T>
std::optional<T> TreeRead(const std::string& payload)
{
    // A throw from any step, be it bad bytes, a missing part or a member of the wrong kind, counts
    // as a failed read.
    try {
        const RecursiveAttribute tree = Korbalux::RPC::Deserialize(payload);
        const std::vector<RecursiveAttribute>& parts = tree.values<RecursiveAttribute>();
        // A reply is a list of two parts, the result code and then the value.
        if (parts.at(0).values<int>().at(0) != kSuccess) {
            return std::nullopt;
        }
        T value{};
        using Korbalux::RPC::Unpack;
        Unpack(parts.at(1), value);
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<Stream::StreamResult> StreamResults()
{
    // The three records cover a map with a negative id and value, an empty map, and numbers too
    // large for 32 bits.
    return {Stream::StreamResult(7, CountersOf<Stream::Counters>({{100, 5}, {110, 1000}, {-3, -1}})),
            Stream::StreamResult(-9, {}),
            Stream::StreamResult(1LL << 62, CountersOf<Stream::Counters>({{2147483647, 1LL << 40}}))};
}

std::vector<Port::History> PortHistories()
{
    // The two halves hold different ids and values, so swapping them would show.
    Port::Snapshot snapshot{CountersOf<Trigger::Counters>({{100, 1}}), CountersOf<Trigger::Counters>({{101, 2}})};
    return {Port::History(3, {snapshot, Port::Snapshot{}}, {snapshot}), Port::History()};
}

// Frames of a capture: empty, short, and one whose length needs a two-byte varint.
std::vector<Capture::CaptureResult> CaptureResults()
{
    std::vector<unsigned char> longFrame(300);
    // The length 300 does not fit in the 7 bits of one varint byte. As n wraps at 256, the frame
    // holds each byte value at least once.
    for (std::size_t n = 0; n < longFrame.size(); ++n) {
        longFrame[n] = static_cast<unsigned char>(n);
    }
    return {Capture::CaptureResult{12, {{5, {0x00, 0xff, 0x80}}, {-1, {}}, {1LL << 50, longFrame}}},
            Capture::CaptureResult{}};
}

// Every record kind a batched refresh reads, as lists of two or three records.
template <typename Record>
void ExpectReadStraight(const std::vector<Record>& records)
{
    const std::string payload = SuccessBytes(records);

    const std::optional<std::vector<Record>> whole = TryDecodeSuccess<std::vector<Record>>(payload, kSuccess);
    // Fatal, as the next line reads through the optional.
    ASSERT_TRUE(whole.has_value()) << "the encoder's own form is read straight";
    EXPECT_EQ(*whole, records);

    std::vector<Record> oneByOne;
    const auto count = TryReadEach<Record>(payload, kSuccess, [&](std::size_t n, const Record& record) {
        // The index must count up from 0 without gaps, so it is compared with the number of
        // records kept so far, before this one is added.
        EXPECT_EQ(n, oneByOne.size());
        oneByOne.push_back(record);
    });
    // The count is an optional: an empty list must give 0, which differs from the empty optional
    // of a reader that gave up.
    ASSERT_EQ(count, records.size());
    EXPECT_EQ(oneByOne, records);
}

TEST(ResultRecordBytes, EveryBatchedRecordKindReadsStraightFromTheEncodersBytes)
{
    ExpectReadStraight(StreamResults());
    ExpectReadStraight(std::vector<Frame::History>{
        Frame::History(9, {CountersOf<Frame::Counters>({{100, 1}})}, {CountersOf<Frame::Counters>({{100, 2}}), {}})});
    Frame::FrameSizeModifierResult sizes;
    sizes.refreshTimestamp = 4;
    sizes.counters = CountersOf<Frame::Counters>({{100, 3}});
    sizes.packetsPerFrameSize = {{64, 2}, {1518, 1}};
    ExpectReadStraight(std::vector<Frame::FrameSizeModifierResult>{sizes, {}});
    Stream::RuntimeStatusResult status;
    status.refreshTimestamp = 11;
    status.setActive(true);
    ExpectReadStraight(std::vector<Stream::RuntimeStatusResult>{status});
    ExpectReadStraight(std::vector<Port::Result>{{5, {CountersOf<Trigger::Counters>({{100, 8}}), {}}}});
    ExpectReadStraight(PortHistories());
    ExpectReadStraight(CaptureResults());
    ExpectReadStraight(std::vector<Stream::StreamResult>{});
}

// A capture's single reply, read and written straight, as the tree does.
TEST(ResultRecordBytes, ACaptureReplyIsReadAndWrittenStraight)
{
    for (const Capture::CaptureResult& result : CaptureResults()) {
        const std::string tree = SuccessBytes(result);
        EXPECT_EQ(Korbalux::RPC::Canonical::EncodeReply(result, kSuccess), tree);
        // Compared as an optional, so giving up on the tree encoder's bytes fails here too.
        EXPECT_EQ(TryDecodeSuccess<Capture::CaptureResult>(tree, kSuccess), result);
    }
}

// Whatever the damage, a reply read straight reads as the tree reader reads it.
template <typename Record>
void ExpectDamageNeverReadsDifferently(const std::vector<Record>& records)
{
    const std::string payload = SuccessBytes(records);
    // Giving up is allowed for any bytes, so contents are compared only when the direct reader
    // accepts them. A reader that gave up on everything would pass here; ExpectReadStraight is
    // what rules that out.
    const auto check = [](const std::string& bytes, const std::string& what) {
        const auto direct = TryDecodeSuccess<std::vector<Record>>(bytes, kSuccess);
        std::size_t each = 0;
        const auto count = TryReadEach<Record>(bytes, kSuccess, [&each](std::size_t, const Record&) { ++each; });
        // The reader of whole lists and the one that goes record by record must accept the same
        // replies.
        EXPECT_EQ(direct.has_value(), count.has_value()) << what;
        if (direct) {
            // TreeRead gives an empty optional where the tree reader fails, so accepting bytes
            // that it refuses is a mismatch as well.
            EXPECT_EQ(TreeRead<std::vector<Record>>(bytes), direct) << what;
            EXPECT_EQ(*count, direct->size()) << what;
        }
    };
    // Runs from the empty string up to one byte short of the full payload.
    for (std::size_t length = 0; length < payload.size(); ++length) {
        check(payload.substr(0, length), "cut to " + std::to_string(length) + " bytes");
    }
    for (std::size_t at = 0; at < payload.size(); ++at) {
        // A replacement may equal the byte already there; the payload is then intact and the check
        // still holds.
        for (const unsigned char replacement : {0x00, 0x01, 0x02, 0x03, 0x08, 0x12, 0x7f, 0x80, 0xff}) {
            std::string damaged = payload;
            damaged[at] = static_cast<char>(replacement);
            check(damaged, "byte " + std::to_string(at) + " set to " + std::to_string(replacement));
        }
    }
}

TEST(ResultRecordBytes, ADamagedReplyReadsAsTheTreeReaderReadsItOrIsLeftToIt)
{
    ExpectDamageNeverReadsDifferently(StreamResults());
    ExpectDamageNeverReadsDifferently(PortHistories());
    // Two short frames instead of CaptureResults(): each payload byte costs ten checks, one cut
    // and nine replacements, and a check reads the bytes up to three times, so a 300-byte frame
    // would make the loops much longer.
    ExpectDamageNeverReadsDifferently(
        std::vector<Capture::CaptureResult>{Capture::CaptureResult{12, {{5, {0x00, 0xff, 0x80}}, {-1, {}}}}});
}

// A frame's STRING node with no string, or with two (the tree reader takes
// the first), is the tree reader's to judge.
TEST(ResultRecordBytes, AFrameNodeWithoutOneStringIsLeftToTheTreeReader)
{
    for (const char* frames : {"list[i64[5], str[]]", "list[i64[5], str[\"ab\", \"cd\"]]"}) {
        SCOPED_TRACE(frames);
        // The first text gives list[i64[1], list[list[i64[5], str[]]]], a capture with time stamp
        // 1 and one frame, faulty only in its string node.
        const std::string payload =
            Korbalux::RPC::EncodeReply(kSuccess, TreeFromText(std::string("list[i64[1], list[") + frames + "]]"));
        EXPECT_FALSE(TryDecodeSuccess<Capture::CaptureResult>(payload, kSuccess).has_value());
    }
}

TEST(ResultRecordBytes, WhatOnlyTheTreeReaderMayJudgeIsLeftToIt)
{
    struct Row {
        const char* name;
        std::string payload;
    };
    // The last row takes these good bytes and adds a field to them.
    const std::string wellFormed = SuccessBytes(StreamResults());
    // Both direct readers must give up on these rows instead of reporting an error of their own.
    // The order matters, because the check after the loop picks the last row by its index, 7.
    const Row rows[] = {
        {"a remote error", Korbalux::RPC::EncodeTechnicalError("no")},
        {"another result code", Korbalux::RPC::EncodeReply(102, TreeFromText("list[]"))},
        {"a record without its counters", Korbalux::RPC::EncodeReply(kSuccess, TreeFromText("list[list[i64[7]]]"))},
        {"a record with a member more",
         Korbalux::RPC::EncodeReply(kSuccess, TreeFromText("list[list[i64[7], list[i32[], i64[]], i64[1]]]"))},
        {"a time stamp of the wrong kind",
         Korbalux::RPC::EncodeReply(kSuccess, TreeFromText("list[list[i32[7], list[i32[], i64[]]]]"))},
        {"more ids than values",
         Korbalux::RPC::EncodeReply(kSuccess, TreeFromText("list[list[i64[7], list[i32[100], i64[]]]]"))},
        {"more counters than the map holds",
         Korbalux::RPC::EncodeReply(
             kSuccess,
             TreeFromText("list[list[i64[7], list[i32[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17], "
                          "i64[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]]]]"))},
        // Field 7, unknown to the message: the tree reader skips it.
        {"an unknown field after the value", wellFormed + std::string("\x38\x01", 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE((TryDecodeSuccess<std::vector<Stream::StreamResult>>(row.payload, kSuccess).has_value()));
        // The optional itself is tested, so a count of 0 would fail here; only an empty optional
        // passes.
        EXPECT_FALSE(TryReadEach<Stream::StreamResult>(row.payload, kSuccess, [](std::size_t, const auto&) {}));
    }
    // Giving up does not mean that the reply is bad: the row with the unknown field still yields
    // the full records through the tree.
    EXPECT_EQ(TreeRead<std::vector<Stream::StreamResult>>(rows[7].payload), StreamResults())
        << "the tree reader still reads it";
}

// ---- Writing -------------------------------------------------------------------

// `expected` is the record count the writer is told to size for: none, the
// true one, or fewer, so that every way its buffer grows is taken.
template <typename Record>
std::string Written(const std::vector<Record>& records, std::size_t expected, Korbalux::RPC::ResultCode code = kSuccess)
{
    // The count is only a hint for sizing, and the bytes must come out the same when it is too
    // small.
    Korbalux::RPC::Canonical::RecordListReply reply(expected);
    for (const Record& record : records) {
        reply.append(record);
    }
    // finish is called on the moved reply, so it has to be the last call. The result code is
    // supplied only here, after the records.
    return std::move(reply).finish(code);
}

template <typename Record>
void ExpectWrittenAsTheTreeWritesIt(const std::vector<Record>& records)
{
    // Stops the build when a record kind has no direct writer, before any bytes are compared.
    static_assert(Korbalux::RPC::Canonical::Writable<Record>, "every batched record kind is written straight");
    const std::string tree = SuccessBytes(records);
    // For 3000 records the hints are 0, 3000 and 1000. For one or two records the last is 0 again.
    for (const std::size_t expected : {std::size_t{0}, records.size(), records.size() / 3}) {
        SCOPED_TRACE("sized for " + std::to_string(expected) + " records");
        EXPECT_EQ(Written(records, expected), tree);
    }
}

TEST(ResultRecordBytes, EveryBatchedRecordKindIsWrittenByteForByteAsTheTreeEncoderWritesIt)
{
    ExpectWrittenAsTheTreeWritesIt(StreamResults());
    ExpectWrittenAsTheTreeWritesIt(std::vector<Frame::History>{
        Frame::History(9, {CountersOf<Frame::Counters>({{100, 1}})}, {CountersOf<Frame::Counters>({{100, 2}}), {}}),
        Frame::History()});
    Frame::FrameSizeModifierResult sizes;
    sizes.refreshTimestamp = 4;
    sizes.counters = CountersOf<Frame::Counters>({{100, 3}});
    // Adds negative and zero keys and counts, where the reading test has positive ones.
    sizes.packetsPerFrameSize = {{-64, 2}, {1518, -1}, {0, 0}};
    ExpectWrittenAsTheTreeWritesIt(std::vector<Frame::FrameSizeModifierResult>{sizes, {}});
    Stream::RuntimeStatusResult status;
    status.refreshTimestamp = 11;
    status.setActive(true);
    // Both writers are given the same records, so the time stamp that a new status starts with
    // needs no fixed value.
    ExpectWrittenAsTheTreeWritesIt(std::vector<Stream::RuntimeStatusResult>{status, {}});
    ExpectWrittenAsTheTreeWritesIt(std::vector<Port::Result>{{5, {CountersOf<Trigger::Counters>({{100, 8}}), {}}}});
    ExpectWrittenAsTheTreeWritesIt(PortHistories());
    ExpectWrittenAsTheTreeWritesIt(CaptureResults());
    ExpectWrittenAsTheTreeWritesIt(std::vector<Stream::StreamResult>{});
}

// Lengths of one, two and three varint bytes, and numbers at the ends of their
// ranges (negative ones travel as ten bytes).
TEST(ResultRecordBytes, LongListsAndExtremeNumbersAreWrittenAsTheTreeEncoderWritesThem)
{
    // A varint byte carries 7 bits, so from 127 to 128 the length goes from one byte to two, and
    // from 16383 to 16384 it goes from two to three.
    const long long extremes[] = {
        0, 1, 127, 128, 16383, 16384, -1, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
    std::vector<Stream::StreamResult> records;
    for (int n = 0; n < 3000; ++n) {
        const long long value = extremes[n % std::size(extremes)];
        // Even n use id 100 and odd n the smallest int. At n = 100 the first and third entries
        // share id 100, which does no harm, as both set it to the same value.
        records.emplace_back(value, CountersOf<Stream::Counters>(
                                        {{n % 2 == 0 ? 100 : -2147483647 - 1, value}, {2147483647, n}, {n, value}}));
    }
    // Nine records take each extreme once. The larger counts make the length of the list itself
    // need more varint bytes.
    for (const std::size_t count : {std::size_t{1}, std::size_t{9}, std::size_t{200}, records.size()}) {
        SCOPED_TRACE(std::to_string(count) + " records");
        ExpectWrittenAsTheTreeWritesIt(std::vector<Stream::StreamResult>(records.begin(), records.begin() + count));
    }
    // The longest head a reply can have: a negative code is ten varint bytes.
    using Korbalux::RPC::Pack;
    EXPECT_EQ(Written(records, records.size(), -1), Korbalux::RPC::EncodeReply(-1, Pack(records)));
}

} // namespace
