/*
 * Checks PcapStream, which builds a capture file in memory: a 24-byte file header, then for each
 * frame a 16-byte record header and the frame's bytes. restart() writes the header and sets the
 * snapshot length, so it comes before the first append(). Offsets count from the start of the file
 * and stay valid when dropBefore() gives up the front.
 */
#include "sim/capture/PcapStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::capture {
namespace {

std::string PcapStreamBytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values) {
        // Values above 127, such as 0xd4, do not fit a signed char; the cast keeps their bit
        // pattern.
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

TEST(PcapStream, StartsWithTheMicrosecondFileHeaderStatingItsSnapshotLength)
{
    PcapStream stream;
    stream.restart(65535);
    EXPECT_EQ(stream.bytes(), PcapStreamBytes({0xd4, 0xc3, 0xb2, 0xa1, 2,    0,    4, 0, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0xff, 0xff, 0, 0, 1, 0, 0, 0}));
}

TEST(PcapStream, ARecordCarriesSecondsMicrosecondsAndTheFrameCutToTheSnapshotLength)
{
    PcapStream stream;
    stream.restart(3);
    // The time is 2,000,001,000,999 ns: 2000 s, 1000 us and 999 ns, and the last part is cut off,
    // not rounded. The microseconds must come from the whole sum.
    stream.append(2000000999LL * 1000 + 1999, {0xa, 0xb, 0xc, 0xd, 0xe});
    // Two lengths follow the time: 3 bytes kept, then the frame's real 5.
    EXPECT_EQ(stream.bytes().substr(24), PcapStreamBytes({0xd0, 0x07, 0, 0, // 2000 s
                                                          0xe8, 0x03, 0, 0, // 1000 us (999 us + 1999 ns)
                                                          3, 0, 0, 0, 5, 0, 0, 0, 0xa, 0xb, 0xc}));
}

TEST(PcapStream, RestartingDropsWhatWasRecorded)
{
    PcapStream stream;
    stream.restart(100);
    stream.append(0, std::vector<std::uint8_t>(60, 1));
    stream.restart(100);
    EXPECT_EQ(stream.bytes().size(), 24u);
}

TEST(PcapStream, DroppingKeepsTheBytesFromTheOffsetOnAndAnEarlierOffsetChangesNothing)
{
    PcapStream whole;
    PcapStream dropping;
    for (PcapStream* stream : {&whole, &dropping}) {
        stream->restart(100);
        for (int i = 0; i < 10; ++i) {
            stream->append(i, std::vector<std::uint8_t>(60, static_cast<std::uint8_t>(i)));
        }
    }
    // A view, so its characters are read only until `whole` is appended to below; after that only
    // its size is used.
    const std::string_view all = whole.bytes();
    ASSERT_EQ(all.size(), 24u + 10 * (16 + 60));

    // Below half the buffer, then beyond it, where the front really goes.
    for (long long offset : {100LL, 90LL, 500LL}) {
        SCOPED_TRACE(offset);
        dropping.dropBefore(offset);
        // 100 is dropped first, so the later 90 must leave the start at 100, while 500 moves it
        // on.
        const long long kept = std::max(offset, 100LL);
        EXPECT_EQ(dropping.keptFromOffset(), kept);
        EXPECT_EQ(dropping.bytes(), all.substr(static_cast<std::size_t>(kept)));
    }

    // Past the end: nothing held; what comes next starts at the old end.
    dropping.dropBefore(100000);
    // The start is held at the old end, 784, and does not jump to 100000; the next 76-byte record
    // then runs from 784 to 860.
    EXPECT_EQ(dropping.keptFromOffset(), static_cast<long long>(all.size()));
    EXPECT_TRUE(dropping.bytes().empty());
    whole.append(10, std::vector<std::uint8_t>(60, 10));
    dropping.append(10, std::vector<std::uint8_t>(60, 10));
    EXPECT_EQ(dropping.bytes(), whole.bytes().substr(all.size()));
    EXPECT_EQ(dropping.endOffset(), static_cast<long long>(whole.bytes().size()));

    dropping.restart(100);
    EXPECT_EQ(dropping.keptFromOffset(), 0);
    EXPECT_EQ(dropping.bytes().size(), 24u);
}

} // namespace
} // namespace sim::capture
