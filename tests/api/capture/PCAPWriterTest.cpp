/*
 * Checks the capture file writer in two ways: by having tshark read a file back and comparing its
 * frames with the ones written, and by comparing raw bytes, which needs no reader. The tests that
 * produce a file go through one helper that opens a writer, writes the frames in order and closes
 * it, so errors from any of these steps surface in the calling test. Both ways run once per time
 * stamp precision through parameterized suites whose rows hold the expected values. The last tests
 * cover the file itself: its permissions, its replacement, and the errors raised when it cannot be
 * created or written.
 */
#include "api/capture/PCAPWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "tests/api/capture/CaptureFiles.h"

using API::Detail::PCAPPrecision;
using API::Detail::PCAPWriter;
using CaptureTestSupport::ScratchFolder;
using CaptureTestSupport::TsharkRead;

namespace {

// One frame to write: nanoseconds since the Unix epoch, and the whole frame starting at its
// Ethernet header.
struct PcapTestFrame {
    std::int64_t timestampNs;
    std::vector<std::uint8_t> bytes;
};

// Ethernet frames with the local experimental EtherType, so tshark shows them
// as one block of data each; the payload counts so that a shift shows.
std::vector<std::uint8_t> PcapTestFrameBytes(std::size_t sizeBytes, std::uint8_t seed)
{
    // The size must be at least 14, because the header is copied over the start without a bounds
    // check. The count runs through the header too and wraps after 255: with seed 1, the first
    // payload byte, at offset 14, is 15.
    std::vector<std::uint8_t> bytes(sizeBytes);
    for (std::size_t i = 0; i < sizeBytes; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    }
    const std::uint8_t header[] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x88, 0xb5};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    return bytes;
}

// Returns the path so that a call can be passed straight to a reader. An empty list of frames
// still gives a valid file, holding just the file header.
std::string PcapWriteFrames(const std::string& path, PCAPPrecision precision, const std::vector<PcapTestFrame>& frames)
{
    PCAPWriter writer(path, precision);
    for (const PcapTestFrame& frame : frames) {
        writer.write(frame.timestampNs, frame.bytes.data(), static_cast<std::uint32_t>(frame.bytes.size()));
    }
    // Closed explicitly so that an error while finishing the file reaches the test as an
    // exception, and so that the file is complete under its name before anyone reads it.
    writer.close();
    return path;
}

// The order matters: the expected epochs of each PrecisionCase are matched to these frames by
// index, so a frame added or moved here needs the same change in both rows.
const std::vector<PcapTestFrame>& PcapSampleFrames()
{
    static const std::vector<PcapTestFrame> frames = {
        {1700000000123456789, PcapTestFrameBytes(60, 1)},
        // Longer than the 65535 bytes most tools expect, shorter than the cut;
        // second, where readers look when they guess the file's variant (zeros
        // make another variant's record headers look plausible).
        {1700000000123456999, std::vector<std::uint8_t>(70000, 0)},
        {1700000001000000001, PcapTestFrameBytes(1514, 3)},
        // Time stamps are written as they come, also backwards.
        {1699999999999999999, PcapTestFrameBytes(64, 4)},
    };
    return frames;
}

// The epochs are text with nine decimals, as a double cannot hold a present-day time to the
// nanosecond.
struct PrecisionCase {
    const char* name;
    PCAPPrecision precision;
    std::vector<std::string> epochs;
};

class PCAPWriterReadBack : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(PCAPWriterReadBack, TsharkListsTheSameFramesBytesAndTimes)
{
    SKIP_WITHOUT_TSHARK();
    ScratchFolder folder;
    const auto frames =
        TsharkRead(PcapWriteFrames(folder.file("frames.pcap"), GetParam().precision, PcapSampleFrames()));

    // Must stop the test on a mismatch, since the loop uses the same index for the frames read,
    // the frames written and the epochs.
    ASSERT_EQ(frames.size(), PcapSampleFrames().size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& written = PcapSampleFrames()[i].bytes;
        EXPECT_EQ(frames[i].epoch, GetParam().epochs[i]);
        EXPECT_EQ(frames[i].lengthBytes, written.size());
        EXPECT_EQ(frames[i].capturedBytes, written.size());
        EXPECT_EQ(frames[i].bytes, written);
    }
}

// Microseconds are cut off, not rounded: 1699999999.999999999 stays in its second as .999999000,
// and the first two frames, 210 ns apart, get the same time. The nanosecond row keeps them
// distinct.
INSTANTIATE_TEST_SUITE_P(BothPrecisions, PCAPWriterReadBack,
                         ::testing::Values(PrecisionCase{"Microseconds",
                                                         PCAPPrecision::Microseconds,
                                                         {"1700000000.123456000", "1700000000.123456000",
                                                          "1700000001.000000000", "1699999999.999999000"}},
                                           PrecisionCase{"Nanoseconds",
                                                         PCAPPrecision::Nanoseconds,
                                                         {"1700000000.123456789", "1700000000.123456999",
                                                          "1700000001.000000001", "1699999999.999999999"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The short second frame shows that the record before it has the length its header states;
// otherwise a reader would look for the next record header in the wrong place.
TEST(PCAPWriter, AFrameLongerThanTheCutKeepsItsFirstBytesAndItsFullLength)
{
    SKIP_WITHOUT_TSHARK();
    ScratchFolder folder;
    const std::vector<PcapTestFrame> written = {{1700000000000000000, PcapTestFrameBytes(130000, 5)},
                                                {1700000000000001000, PcapTestFrameBytes(60, 6)}};
    const auto frames = TsharkRead(PcapWriteFrames(folder.file("long.pcap"), PCAPPrecision::Microseconds, written));

    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].lengthBytes, 130000u);
    EXPECT_EQ(frames[0].capturedBytes, PCAPWriter::MaxCapturedBytes);
    EXPECT_EQ(frames[0].bytes, std::vector<std::uint8_t>(written[0].bytes.begin(),
                                                         written[0].bytes.begin() + PCAPWriter::MaxCapturedBytes));
    EXPECT_EQ(frames[1].bytes, written[1].bytes);
}

// Shrinks the result to what was really read, so a short or missing file gives fewer bytes and
// fails the comparison instead of being padded with zeros.
std::vector<std::uint8_t> PcapFileStart(const std::string& path, std::size_t sizeBytes)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(sizeBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(sizeBytes));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// Only the parts that depend on the precision: the first four bytes of the file and the fraction
// in the record header, both as they lie in the file, least significant byte first.
struct PcapBytesCase {
    const char* name;
    PCAPPrecision precision;
    std::vector<std::uint8_t> magic;
    std::vector<std::uint8_t> fraction;
};

class PCAPWriterBytes : public ::testing::TestWithParam<PcapBytesCase> {};

// The bytes themselves, without a reader: the header states a snapshot length
// of 128,000 (the cut of the records, see PCAPWriter::MaxCapturedBytes), and a
// frame above it keeps 128,000 bytes and its full length.
TEST_P(PCAPWriterBytes, HeaderAndRecordHeaderAreExactlyTheseBytes)
{
    ScratchFolder folder;
    const std::string path = folder.file("bytes.pcap");
    PcapWriteFrames(path, GetParam().precision, {{1700000000123456789, std::vector<std::uint8_t>(130000, 7)}});

    // Builds 40 bytes: 24 of file header, then 16 of record header. The frame's own bytes are
    // covered only by the file size below.
    std::vector<std::uint8_t> expected = GetParam().magic;
    for (const std::vector<std::uint8_t>& part :
         std::vector<std::vector<std::uint8_t>>{{2, 0, 4, 0},                // version 2.4
                                                {0, 0, 0, 0, 0, 0, 0, 0},    // time-zone correction, accuracy
                                                {0x00, 0xf4, 0x01, 0x00},    // snapshot length 128,000
                                                {1, 0, 0, 0},                // Ethernet
                                                {0x00, 0xf1, 0x53, 0x65},    // 1,700,000,000 s
                                                GetParam().fraction,         // fraction of the second
                                                {0x00, 0xf4, 0x01, 0x00},    // 128,000 bytes captured
                                                {0xd0, 0xfb, 0x01, 0x00}}) { // of 130,000
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(PcapFileStart(path, expected.size()), expected);
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 16u + 128000u);
}

INSTANTIATE_TEST_SUITE_P(BothPrecisions, PCAPWriterBytes,
                         ::testing::Values(PcapBytesCase{"Microseconds",
                                                         PCAPPrecision::Microseconds,
                                                         {0xd4, 0xc3, 0xb2, 0xa1},
                                                         {0x40, 0xe2, 0x01, 0x00}}, // 123,456 us
                                           PcapBytesCase{"Nanoseconds",
                                                         PCAPPrecision::Nanoseconds,
                                                         {0x4d, 0x3c, 0xb2, 0xa1},
                                                         {0x15, 0xcd, 0x5b, 0x07}}), // 123,456,789 ns
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PCAPWriter, ReplacesAnExistingFileAndCreatesItForItsOwnerOnly)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    // With no umask the mode seen is exactly the one the writer asked for; a strict umask such as
    // 077 would hide a mode that is too open. The umask belongs to the whole process, so it is put
    // back right after.
    const mode_t previous = umask(0);
    PcapWriteFrames(path, PCAPPrecision::Nanoseconds, {});
    umask(previous);

    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 24);

    // Makes the file 5024 bytes long, so that a writer that overwrote the start without dropping
    // the rest would not end at 24.
    std::ofstream(path, std::ios::app) << std::string(5000, 'x');
    PcapWriteFrames(path, PCAPPrecision::Microseconds, {});
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
}

// The parent folder does not exist, so the constructor itself must throw, before any frame is
// written.
TEST(PCAPWriter, AFileThatCannotBeCreatedRaisesConfigErrorNamingItAndTheReason)
{
    ScratchFolder folder;
    const std::string path = folder.file("missing/frames.pcap");
    try {
        PCAPWriter writer(path, PCAPPrecision::Microseconds);
        FAIL() << "no error";
    } catch (const API::ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "Could not open " + path + ": No such file or directory");
    }
}

TEST(PCAPWriter, AFailedWriteRaisesConfigErrorAndLeavesTheFileAsItWas)
{
    ScratchFolder folder;
    const std::string path = folder.file("frames.pcap");
    std::ofstream(path) << "previous";
    try {
        // The file header and the first record fill the limit exactly, 24 + 16 + 60 = 100 bytes,
        // so it is the 70000-byte second frame that cannot be written. The limit ends with the try
        // block.
        CaptureTestSupport::FileSizeLimit limit(100);
        PcapWriteFrames(path, PCAPPrecision::Microseconds, PcapSampleFrames());
        FAIL() << "no error";
    } catch (const API::ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "Could not write " + path + ": File too large");
    }
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous");
}

} // namespace
