/*
 * Builds small pcap streams in memory and checks where PcapRecordBoundary puts the end of the last
 * whole record. The helpers stack up: Put32 writes one word in either byte order, and FileHeader
 * and Record join such words into a 24-byte header and records of 16 bytes plus data. One test
 * compares each prefix with ends worked out by hand, the other asks about limits before and after
 * forget().
 */
#include "api/capture/PcapRecordBoundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using API::Detail::PcapRecordBoundary;

// Bytes are taken lowest first and placed from the back for big-endian: 10 becomes 0A 00 00 00 or
// 00 00 00 0A.
std::string Put32(std::uint32_t value, bool bigEndian)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[bigEndian ? 3 - i : i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

std::string FileHeader(std::uint32_t magic, bool bigEndian)
{
    return Put32(magic, bigEndian) + std::string(16, '\0') + Put32(1, bigEndian);
}

// Captured and original length are equal, as for a packet that was not cut short.
std::string Record(std::uint32_t capturedBytes, bool bigEndian)
{
    return std::string(8, '\0') + Put32(capturedBytes, bigEndian) + Put32(capturedBytes, bigEndian) +
           std::string(capturedBytes, 'd');
}

struct BoundaryCase {
    const char* name;
    std::uint32_t magic;
    bool bigEndian;
};

// Every prefix of a stream, fed in pieces of every size from 1 to 13 bytes and
// whole: the boundary is the end of the last record that prefix holds whole.
TEST(PcapRecordBoundary, EndsAtTheLastWholeRecordOfEveryPrefixInPiecesOfAnySize)
{
    const BoundaryCase cases[] = {
        {"microseconds, little-endian", 0xA1B2C3D4, false},
        {"nanoseconds, little-endian", 0xA1B23C4D, false},
        {"microseconds, big-endian", 0xA1B2C3D4, true},
        {"nanoseconds, big-endian", 0xA1B23C4D, true},
    };
    for (const BoundaryCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string header = FileHeader(row.magic, row.bigEndian);
        const std::string stream =
            header + Record(10, row.bigEndian) + Record(0, row.bigEndian) + Record(300, row.bigEndian);
        // Records of 10, 0 and 300 data bytes take 26, 16 and 316 bytes, so the ends are 0, 24,
        // 50, 66 and 382.
        const std::vector<std::size_t> ends = {0, header.size(), header.size() + 26, header.size() + 42, stream.size()};
        for (std::size_t length = 0; length <= stream.size(); ++length) {
            // The last end not above the length: 49 gives 24, 50 gives 50. The leading 0 keeps
            // std::prev valid for prefixes shorter than the header.
            const std::size_t expected = *std::prev(std::upper_bound(ends.begin(), ends.end(), length));
            for (std::size_t piece = 1; piece <= 14; ++piece) {
                // Piece 14 stands for the whole prefix in one call.
                const std::size_t step = piece == 14 ? std::max<std::size_t>(length, 1) : piece;
                PcapRecordBoundary boundary;
                for (std::size_t at = 0; at < length; at += step) {
                    boundary.feed(stream.data() + at, std::min(step, length - at));
                }
                ASSERT_EQ(boundary.wholeBytes(), static_cast<long long>(expected))
                    << "prefix " << length << ", pieces of " << step;
            }
        }
    }
}

// Limits ask about any prefix, until forget() drops the ends before a point:
// from there on the answer for that point stands.
TEST(PcapRecordBoundary, WithinALimitEndsAtTheLastWholeRecordBeforeIt)
{
    const std::string stream = FileHeader(0xA1B2C3D4, false) + Record(10, false) + Record(20, false);
    PcapRecordBoundary boundary;
    boundary.feed(stream.data(), stream.size());
    EXPECT_EQ(boundary.wholeBytesWithin(23), 0);
    EXPECT_EQ(boundary.wholeBytesWithin(24), 24);
    // The records end at 50 and 86, so 85 is one byte short of the second.
    EXPECT_EQ(boundary.wholeBytesWithin(85), 50);
    EXPECT_EQ(boundary.wholeBytesWithin(86), 86);
    EXPECT_EQ(boundary.wholeBytes(), 86);

    // 60 lies inside the second record, so the end at 50 must survive as its answer.
    boundary.forget(60);
    EXPECT_EQ(boundary.wholeBytesWithin(60), 50);
    EXPECT_EQ(boundary.wholeBytesWithin(85), 50);
    EXPECT_EQ(boundary.wholeBytesWithin(1000), 86);
    EXPECT_EQ(boundary.partialBytes(), 0);

    const std::string next = Record(20, false);
    // The 16-byte record header and 5 of 20 data bytes: all 21 stay partial.
    boundary.feed(next.data(), 21);
    EXPECT_EQ(boundary.partialBytes(), 21);
    EXPECT_EQ(boundary.wholeBytesWithin(1000), 86);
}

} // namespace
