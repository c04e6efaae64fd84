#include "sim/capture/PcapStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sim::capture {
namespace {

std::string PcapStreamBytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values) {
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
    stream.append(2000000999LL * 1000 + 1999, {0xa, 0xb, 0xc, 0xd, 0xe});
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

} // namespace
} // namespace sim::capture
