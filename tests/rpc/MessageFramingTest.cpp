/*
 * Pins down the wire format of a message frame from both ends. The sending tests build a Message
 * from a payload and inspect the header, the choice to compress, the id drawn and the size limit.
 * The receiving tests put bytes into a blank Message, have decode_header check them and size the
 * buffer to the claimed length, then let decode_payload undo the compression. readFrames runs that
 * path over a byte stream in the order a reader needs: header, decode_header, remaining bytes,
 * decode_payload. Ids come from a shared counter, so the id tests compare neighbouring draws
 * instead of fixed values.
 */
#include "rpc/MessageFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/Logger.h"
#include "rpc/Compression.h"
#include "tests/rpc/TreeText.h"

namespace Korbalux::RPC::MessageProtocol {
namespace {

using Testing::Bytes;
using Testing::HexText;

// The fixed seed gives the same bytes on every call, so a size that does not shrink today will not
// shrink tomorrow. Words are written eight bytes at a time, and a tail shorter than eight stays
// zero.
std::string randomBytes(std::size_t size)
{
    std::mt19937_64 generator(11);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

// The header with the id bytes blanked, which differ per run.
std::string headerWithoutId(const Message& frame)
{
    std::string header = frame.data.substr(0, kHeaderBytes);
    header.replace(4, 4, 4, '\0');
    return HexText(header);
}

// The last four header bytes hold the whole frame's length, header included, most significant byte
// first: 9999 + 12 = 10011 = 0x271B. The 9999 and 10000 byte rows sit on either side of the length
// from which compression is tried.
TEST(MessageFramingTest, PayloadsAreCompressedOnlyWhenLongAndShrinking)
{
    struct Row {
        const char* name;
        std::string payload;
        const char* header; // id blanked
        bool compressed;
    };
    const Row rows[] = {
        {"empty payload", "", "01 00 00 00 00 00 00 00 00 00 00 0C", false},
        {"9999 compressible bytes stay as they are", std::string(9999, 'a'), "01 00 00 00 00 00 00 00 00 00 27 1B",
         false},
        {"10000 random bytes do not shrink", randomBytes(10000), "01 00 00 00 00 00 00 00 00 00 27 1C", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Message frame(row.payload);
        EXPECT_EQ(headerWithoutId(frame), row.header);
        EXPECT_EQ(frame.payload(), row.payload);
    }

    // Same length as the random row above, but this one shrinks, so the flag is set and the length
    // field must count the compressed bytes.
    const std::string compressible(10000, 'a');
    const Message frame(compressible);
    EXPECT_EQ(frame.flags(), kFlagCompressed);
    EXPECT_LT(frame.payload().size(), compressible.size());
    EXPECT_EQ(frame.totalLength(), frame.data.size());
    EXPECT_EQ(Uncompress(std::string(frame.payload())), compressible);
}

// get_unique_id itself draws an id, so the last line expects one past the second frame. Another
// thread framing messages meanwhile would break these sums.
TEST(MessageFramingTest, EachFrameDrawsTheNextId)
{
    const Message first("a");
    const Message second("b");
    EXPECT_EQ(second.id(), first.id() + 1);
    EXPECT_EQ(Message::get_unique_id(), second.id() + 1);
}

TEST(MessageFramingTest, PayloadsUpToTheSendLimitAreFramedAndLongerOnesRefusedWithoutAnId)
{
    // Random bytes keep the payload uncompressed, so the largest payload plus its header must come
    // to exactly the largest frame a receiver accepts.
    std::string payload = randomBytes(kMaxSentPayloadBytes);
    EXPECT_EQ(Message(payload).totalLength(), kMaxReceivedFrameBytes);

    payload.push_back('x');
    // This draw is the reference point: if the refused constructor took an id before checking the
    // length, the draw at the end would be before + 2.
    const std::uint32_t before = Message::get_unique_id();
    try {
        Message refused(std::move(payload));
        FAIL() << "an over-long payload was framed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Message is too long: " + std::to_string(kMaxSentPayloadBytes + 1));
    }
    EXPECT_EQ(Message::get_unique_id(), before + 1);
}

// Collects what the logger emits while a header is checked, so a test can compare the exact line
// and its level.
class ReceivedHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logging::Logger::Instance().setFlushFunction([this](const Logging::LogMessage& m) { logged.push_back(m); });
    }
    // The installed function captures this fixture, which is destroyed after its test, so it has
    // to be replaced before a later log call could reach it.
    void TearDown() override { Logging::Logger::Instance().setFlushFunction({}); }

    std::vector<Logging::LogMessage> logged;
};

// The header bytes are version, flags, two option bytes, four id bytes and four length bytes. 06
// 40 00 00 is 104857600, the largest frame; one more is refused, and the log line sets that frame
// length against the payload limit, 12 less.
TEST_F(ReceivedHeaderTest, HeaderFaultsAreRefusedWithTheirLogLine)
{
    struct Row {
        const char* name;
        const char* header;
        const char* error; // nullptr: accepted
    };
    const Row rows[] = {
        {"bare header", "01 00 00 00 00 00 00 2A 00 00 00 0C", nullptr},
        {"largest frame", "01 00 00 00 00 00 00 2A 06 40 00 00", nullptr},
        {"flag bits besides compression are ignored", "01 FE 00 00 FF FF FF FF 00 00 00 10", nullptr},
        {"one byte over the largest frame", "01 00 00 00 00 00 00 2A 06 40 00 01",
         "RPC Error: Message exceeds maximum allowed length 104857601/104857588"},
        {"version 2", "02 00 00 00 00 00 00 2A 00 00 00 0C", "RPC Error: unsupported version: 2"},
        {"version 0", "00 00 00 00 00 00 00 2A 00 00 00 0C", "RPC Error: unsupported version: 0"},
        {"version checked before options", "02 00 00 01 00 00 00 2A 00 00 00 0C", "RPC Error: unsupported version: 2"},
        {"options 0x0001", "01 00 00 01 00 00 00 2A 00 00 00 0C", "RPC Error: Unsupported Message options detected."},
        {"options 0x0100", "01 00 01 00 00 00 00 2A 00 00 00 0C", "RPC Error: Unsupported Message options detected."},
        {"length shorter than the header", "01 00 00 00 00 00 00 2A 00 00 00 0B",
         "RPC Error: Message length 11 is shorter than its header"},
        {"length zero", "01 00 00 00 00 00 00 2A 00 00 00 00",
         "RPC Error: Message length 0 is shorter than its header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logged.clear();
        Message frame;
        frame.data = Bytes(row.header);
        // The growing readers check without resizing; both must agree.
        EXPECT_EQ(frame.check_header(), row.error == nullptr);
        // check_header must leave the buffer alone even for a good header, unlike decode_header,
        // which grows it to the claimed length.
        EXPECT_EQ(HexText(frame.data), row.header);
        // Drops whatever check_header logged, so the single line expected below comes from
        // decode_header.
        logged.clear();
        const bool accepted = frame.decode_header();
        if (row.error == nullptr) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(logged.empty());
            EXPECT_EQ(frame.data.size(), frame.totalLength());
            EXPECT_EQ(HexText(frame.data.substr(0, kHeaderBytes)), row.header);
        } else {
            EXPECT_FALSE(accepted);
            // A refused header must not resize the buffer, or a peer's false length would already
            // have cost the memory.
            EXPECT_EQ(HexText(frame.data), row.header);
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].first, Logging::ERROR);
            EXPECT_EQ(logged[0].second, row.error);
        }
    }
}

// Carries over just the header of a sent frame, so the receiver's buffer size can come from
// nowhere but the length field. The long run of one letter covers the compressed case, where that
// length is smaller than the payload.
TEST(MessageFramingTest, BuiltHeadersPassTheReceivedHeaderCheck)
{
    for (const std::string& payload : {std::string(), std::string(50000, 'z'), randomBytes(20000)}) {
        const Message sent(payload);
        Message received;
        received.data = sent.data.substr(0, kHeaderBytes);
        ASSERT_TRUE(received.decode_header());
        EXPECT_EQ(received.data.size(), sent.data.size());
    }
}

// Simulates a reader that fills the buffer completely before asking for the next size. Each step
// must make progress, stay within the frame and at most double what has arrived, or add one growth
// unit where that is more.
TEST(MessageFramingTest, FrameBufferReachesTheClaimedLengthInFewStepsNeverFarAheadOfWhatArrived)
{
    for (std::size_t total : {kHeaderBytes + 1, kHeaderBytes + kFrameBufferGrowthBytes, std::size_t{300 * 1024},
                              std::size_t{kMaxReceivedFrameBytes}}) {
        SCOPED_TRACE("frame of " + std::to_string(total) + " bytes");
        std::size_t filled = kHeaderBytes;
        int reads = 0;
        while (filled < total) {
            const std::size_t next = NextFrameBufferBytes(filled, total);
            ASSERT_GT(next, filled);
            ASSERT_LE(next, total);
            ASSERT_LE(next, std::max(2 * filled, filled + kFrameBufferGrowthBytes));
            filled = next;
            ++reads;
        }
        EXPECT_EQ(filled, total);
        EXPECT_LE(reads, 16); // doubling; a fixed step would take thousands for the largest frame
    }
    // A frame that is a bare header needs no further bytes, so the size stays put.
    EXPECT_EQ(NextFrameBufferBytes(kHeaderBytes, kHeaderBytes), kHeaderBytes);
}

TEST(MessageFramingTest, OnlyTheCompressionFlagDecidesDecompression)
{
    const std::string payload = "payload";
    const std::string stream = Compress(payload);

    Message compressed;
    // Flags 03 carry the compression bit and one unrelated bit. Decoding clears the first and
    // keeps the second, leaving 02. The length field is zero here, so decode_payload must work
    // from the bytes held and not from that field.
    compressed.data = Bytes("01 03 00 00 00 00 00 07") + std::string(4, '\0') + stream;
    compressed.decode_payload();
    EXPECT_EQ(compressed.payload(), payload);
    EXPECT_EQ(compressed.flags(), 0x02);
    EXPECT_EQ(compressed.id(), 7u);

    Message plain;
    // With flags 02 the same compressed stream is ordinary payload and must come back byte for
    // byte.
    plain.data = Bytes("01 02 00 00 00 00 00 07 00 00 00 13") + stream;
    plain.decode_payload();
    EXPECT_EQ(plain.payload(), stream);
}

// The compression bit is set, but the three payload bytes are no compressed stream. The exception
// must leave flags and payload untouched, not half converted.
TEST(MessageFramingTest, AFrameWhosePayloadDoesNotDecompressStaysAsReceived)
{
    Message frame;
    frame.data = Bytes("01 01 00 00 00 00 00 07 00 00 00 0F 41 42 43");
    const std::string before = frame.data;
    EXPECT_THROW(frame.decode_payload(), std::runtime_error);
    EXPECT_EQ(frame.data, before);
}

// Reads frames from a byte stream the way a connection does (the header, then the
// rest of the frame), with the peer's bytes arriving `chunk` at a time.
std::vector<std::string> readFrames(const std::string& stream, std::size_t chunk)
{
    std::vector<std::string> payloads;
    std::size_t offset = 0;
    // Fills data from position from up to its current size, so the caller decides how much is read
    // by sizing the string first. A chunk of 0 would also end in the exception.
    auto readInto = [&](std::string& data, std::size_t from) {
        for (std::size_t at = from; at < data.size();) {
            const std::size_t n = std::min({chunk, data.size() - at, stream.size() - offset});
            if (n == 0) {
                throw std::runtime_error("stream ended inside a frame");
            }
            data.replace(at, n, stream, offset, n);
            at += n;
            offset += n;
        }
    };
    while (offset < stream.size()) {
        Message frame;
        readInto(frame.data, 0);
        if (!frame.decode_header()) {
            throw std::runtime_error("header refused");
        }
        // decode_header has resized data to the full frame by now; for an empty payload there is
        // nothing left and the loop does not run.
        readInto(frame.data, kHeaderBytes);
        frame.decode_payload();
        payloads.emplace_back(frame.payload());
    }
    return payloads;
}

TEST(MessageFramingTest, FramesArrivingInFragmentsAreReassembled)
{
    const std::vector<std::string> payloads{"", "small", std::string(30000, 'c'), randomBytes(12000)};
    std::string stream;
    for (const std::string& payload : payloads) {
        stream += Message(payload).data;
    }
    // Besides the whole stream at once, chunks of 1 to 13 bytes split the 12-byte header in many
    // ways, fit it exactly and exceed it by one.
    std::vector<std::size_t> chunks{stream.size()};
    for (std::size_t chunk = 1; chunk <= 13; ++chunk) {
        chunks.push_back(chunk);
    }
    for (std::size_t chunk : chunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        EXPECT_EQ(readFrames(stream, chunk), payloads);
    }
}

} // namespace
} // namespace Korbalux::RPC::MessageProtocol
