#include "api/capture/PacketDump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "api/core/PublicExceptions.h"
#include "communication/commands/PacketDump.h"
#include "rpc/CompositePacking.h"
#include "rpc/ReplyWait.h"
#include "sim/SimState.h"
#include "sim/capture/PacketDumpObject.h"
#include "tests/Patience.h"
#include "tests/api/capture/CaptureFiles.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

using CaptureTestSupport::ScratchFolder;
using CaptureTestSupport::TsharkRead;

constexpr long long DumpFileHeaderBytes = 24;
constexpr long long DumpRecordHeaderBytes = 16;

// The bytes of the file at `path`.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The 32-bit word at `at` of a pcap file written in this machine's byte order.
std::uint32_t Word(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A dump of the receiver's interface, created as the interface's own list does.
class PacketDumpTest : public SenderReceiver {
protected:
    PacketDump* NewDump() { return connection->discovery.InterfaceGetByName("nontrunk-2")->PacketDumpCreate(); }

    void DestroyDump(PacketDump* dump)
    {
        connection->discovery.InterfaceGetByName("nontrunk-2")->PacketDumpDestroy(dump);
    }

    // The download thread runs on real time; the server's recording on the manual clock.
    static void WaitForDumpBytes(const PacketDump& dump, long long bytes)
    {
        const auto giveUp = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
        while (dump.FileSizeGet() < bytes && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(dump.FileSizeGet(), bytes);
    }

    // Once it is there, the download thread has its answer or is about to.
    void WaitForFirstPartRequest()
    {
        const auto giveUp = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
        while (Journal(sim.journal()).count<Wire::PacketDump::DownloadPart>() == 0 &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Sends `frames` frames to the receiver and lets them arrive.
    void SendFrames(long long frames)
    {
        // Not at the instant of the start: the receive hook hands out what
        // arrives after its last delivery, which ran at that same instant.
        AddStream(frames, kMs)->InitialTimeToWaitSet(kMs);
        StartPorts();
        sim.advanceClock((frames + 10) * kMs);
        Sync();
    }

    ScratchFolder folder;
};

TEST_F(PacketDumpTest, DownloadsWhatArrivesIntoAFileTsharkReads)
{
    SKIP_WITHOUT_TSHARK();
    PacketDump* dump = NewDump();
    const std::string path = folder.file("dump.pcap");
    dump->Start(path);
    SendFrames(5);
    const long long expectedBytes = DumpFileHeaderBytes + 5 * (DumpRecordHeaderBytes + kFrameBytes);
    WaitForDumpBytes(*dump, expectedBytes);
    dump->Stop();

    EXPECT_EQ(dump->FileSizeGet(), expectedBytes);
    EXPECT_EQ(dump->FileNameGet(), path);
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), expectedBytes);
    const auto frames = TsharkRead(path);
    ASSERT_EQ(frames.size(), 5u);
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.lengthBytes, static_cast<std::uint32_t>(kFrameBytes));
        EXPECT_EQ(frame.bytes.size(), static_cast<std::size_t>(kFrameBytes));
    }
    // One millisecond apart, as the stream sent them.
    EXPECT_LT(frames[0].epoch, frames[1].epoch);

    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
}

TEST_F(PacketDumpTest, StopDownloadsEverythingTheServerRecordedBeforeIt)
{
    PacketDump* dump = NewDump();
    const std::string path = folder.file("tail.pcap");
    dump->Start(path);
    SendFrames(200);
    dump->Stop();

    const long long expectedBytes = DumpFileHeaderBytes + 200 * (DumpRecordHeaderBytes + kFrameBytes);
    EXPECT_EQ(dump->FileSizeGet(), expectedBytes);
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), expectedBytes);
}

TEST_F(PacketDumpTest, TheServerHoldsOnlyWhatIsNotDownloadedYet)
{
    PacketDump* dump = NewDump();
    dump->Start(folder.file("held.pcap"));
    SendFrames(200);
    dump->Stop();
    ASSERT_EQ(dump->FileSizeGet(), DumpFileHeaderBytes + 200 * (DumpRecordHeaderBytes + kFrameBytes));

    const auto heldBytes = [&] {
        return sim.withState([&](sim::SimState& state) {
            return state.objects().get<sim::PacketDumpObject>(dump->getRemoteId()).heldBytes();
        });
    };
    // The last request, the empty part at the end, said every byte arrived.
    EXPECT_EQ(heldBytes(), 0u);
    try {
        dump->getClient().send<Wire::PacketDump::DownloadPart>(dump->getRemoteId(), 0LL, 100);
        FAIL() << "a downloaded part was handed out again";
    } catch (const Korbalux::RPC::Exception& error) {
        EXPECT_EQ(error.getTypeNames().back(), "InvalidConfig");
        EXPECT_NE(error.getMessage().find("offset 0 was downloaded already"), std::string::npos) << error.getMessage();
    }
}

// A download of several parts asks for the next ones before the last came:
// the file is still every record once, in order.
TEST_F(PacketDumpTest, ADownloadOfManyPartsWritesEveryRecordOnceInOrder)
{
    constexpr long long frames = 40000;
    PacketDump* dump = NewDump();
    const std::string path = folder.file("long.pcap");
    dump->Start(path);
    SendFrames(frames);
    dump->Stop();

    const long long expectedBytes = DumpFileHeaderBytes + frames * (DumpRecordHeaderBytes + kFrameBytes);
    ASSERT_GT(expectedBytes, 3LL * PacketDump::PartLimitBytes);
    EXPECT_EQ(dump->FileSizeGet(), expectedBytes);
    const std::string bytes = FileBytes(path);
    ASSERT_EQ(static_cast<long long>(bytes.size()), expectedBytes);
    const auto word = [&bytes](std::size_t at) { return Word(bytes, at); };
    std::uint64_t previousNs = 0;
    std::size_t at = DumpFileHeaderBytes;
    for (long long n = 0; n < frames; ++n) {
        ASSERT_EQ(word(at + 8), static_cast<std::uint32_t>(kFrameBytes)) << "record " << n;
        const std::uint64_t stampNs = std::uint64_t{word(at)} * 1000000000u + std::uint64_t{word(at + 4)} * 1000u;
        ASSERT_GT(stampNs, previousNs) << "record " << n;
        previousNs = stampNs;
        at += DumpRecordHeaderBytes + kFrameBytes;
    }
}

// A part asked for past every byte handed out (behind a part that came back
// short) gets nothing and costs nothing: the bytes it skipped are still there.
TEST_F(PacketDumpTest, APartAskedPastTheBytesHandedOutIsEmptyAndDropsNothing)
{
    using Part = Wire::PacketDump::DownloadPart;
    PacketDump* dump = NewDump();
    const Korbalux::RPC::Client& client = dump->getClient();
    // Recording without the dump's own download, so that only these requests ask.
    client.send<Wire::PacketDump::Start>(dump->getRemoteId());
    SendFrames(10);
    const long long recordedBytes = DumpFileHeaderBytes + 10 * (DumpRecordHeaderBytes + kFrameBytes);

    EXPECT_EQ(client.send<Part>(dump->getRemoteId(), 0LL, 100).size(), 100u);
    EXPECT_EQ(client.send<Part>(dump->getRemoteId(), 200LL, 100), "");
    EXPECT_EQ(static_cast<long long>(client.send<Part>(dump->getRemoteId(), 100LL, 1 << 20).size()),
              recordedBytes - 100);
    client.send<Wire::PacketDump::Stop>(dump->getRemoteId());
}

TEST_F(PacketDumpTest, ADumpStoppedAtOnceHoldsTheFileHeader)
{
    PacketDump* dump = NewDump();
    const std::string path = folder.file("empty.pcap");
    dump->Start(path);
    dump->Stop();

    EXPECT_EQ(dump->FileSizeGet(), DumpFileHeaderBytes);
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), DumpFileHeaderBytes);
}

// The server's first part ends inside the second record; the next request fails.
TEST_F(PacketDumpTest, ADownloadEndedEarlyKeepsItsWholeRecordsAndStopSaysSo)
{
    std::string part = std::string("\xD4\xC3\xB2\xA1", 4) + std::string(20, '\0');
    const std::string record = std::string(8, '\0') + std::string("\x0A\0\0\0\x0A\0\0\0", 8) + std::string(10, 'r');
    part += record + record.substr(0, 21);
    sim.addFault(sim::Fault::Code(WireName<Wire::PacketDump::DownloadPart>(), 100, Korbalux::RPC::Pack(part)));
    sim.addFault(sim::Fault::Throw(WireName<Wire::PacketDump::DownloadPart>(), {"TechnicalError"}, "refused"));
    PacketDump* dump = NewDump();
    const std::string path = folder.file("cut.pcap");
    dump->Start(path);
    try {
        dump->Stop();
        FAIL() << "no error";
    } catch (const Korbalux::RPC::Exception& error) {
        EXPECT_EQ(error.getTypeNames(), std::vector<std::string>{"TechnicalError"});
        EXPECT_EQ(error.getMessage(), "refused; the download ended early: " + path +
                                          " keeps its first 50 bytes, up to its last whole record");
    }
    EXPECT_EQ(dump->FileSizeGet(), 50);
    EXPECT_EQ(std::filesystem::file_size(path), 50u);
}

TEST_F(PacketDumpTest, StartsEmptyAndKeepsItsSettingsAfterTheServerAcceptedThem)
{
    PacketDump* dump = NewDump();
    EXPECT_EQ(dump->FileNameGet(), "");
    EXPECT_EQ(dump->FileSizeGet(), 0);
    EXPECT_EQ(dump->SnapshotLengthGet(), sim::PacketDumpObject::kDefaultSnapshotLengthBytes);
    EXPECT_EQ(dump->FilterGet(), "");

    dump->SnapshotLengthSet(128);
    EXPECT_EQ(dump->SnapshotLengthGet(), 128);
    EXPECT_ANY_THROW(dump->SnapshotLengthSet(0));
    EXPECT_EQ(dump->SnapshotLengthGet(), 128);
    EXPECT_ANY_THROW(dump->FilterSet("udp"));
    EXPECT_EQ(dump->FilterGet(), "");
}

TEST_F(PacketDumpTest, ACreationWhoseReadsFailLeavesNoDumpOnTheServer)
{
    sim.addFault(sim::Fault::Throw(WireName<Wire::PacketDump::GetSnapshotLength>(), {"TechnicalError"}, "refused"));
    EXPECT_ANY_THROW(NewDump());
    EXPECT_EQ(ServerCount<sim::PacketDumpObject>(), 0u);
    EXPECT_EQ(connection->discovery.InterfaceGetByName("nontrunk-2")->PacketDumpCreate()->SnapshotLengthGet(),
              sim::PacketDumpObject::kDefaultSnapshotLengthBytes);
}

TEST_F(PacketDumpTest, AFileThatCannotBeOpenedRaisesNamingItAndAsksNothingOfTheServer)
{
    PacketDump* dump = NewDump();
    sim.clearJournal();
    const std::string path = folder.file("missing/dump.pcap");
    try {
        dump->Start(path);
        FAIL() << "no error";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.getInfo(), "Could not open " + path + ": No such file or directory");
    }
    EXPECT_TRUE(journal().names().empty());
    EXPECT_EQ(dump->FileNameGet(), "");
}

TEST_F(PacketDumpTest, ARefusedStartLeavesAnExistingFileAndTheNameAsTheyWere)
{
    PacketDump* dump = NewDump();
    const std::string path = folder.file("keep.pcap");
    std::ofstream(path) << "precious";
    sim.addFault(sim::Fault::Throw(WireName<Wire::PacketDump::Start>(), {"TechnicalError"}, "refused"));

    EXPECT_ANY_THROW(dump->Start(path));
    EXPECT_EQ(std::filesystem::file_size(path), 8u);
    EXPECT_EQ(dump->FileNameGet(), "");
}

// The file takes the header and three records and a half; the cut leaves the
// header and the three whole records.
TEST_F(PacketDumpTest, AWriteFailureEndsTheDownloadAndStopRaisesItWithTheWholeRecordsKept)
{
    PacketDump* dump = NewDump();
    const std::string path = folder.file("full.pcap");
    const long long recordBytes = DumpRecordHeaderBytes + kFrameBytes;
    const long long keptBytes = DumpFileHeaderBytes + 3 * recordBytes;
    {
        CaptureTestSupport::FileSizeLimit limit(static_cast<rlim_t>(keptBytes + recordBytes / 2));
        dump->Start(path);
        SendFrames(5);
        try {
            dump->Stop();
            FAIL() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.getInfo(), "Could not write " + path +
                                           ": File too large; the download ended early: " + path + " keeps its first " +
                                           std::to_string(keptBytes) + " bytes, up to its last whole record");
        }
    }
    EXPECT_EQ(dump->FileNameGet(), path);
    EXPECT_EQ(dump->FileSizeGet(), keptBytes);
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), keptBytes);
    // The download is over: a second Stop has nothing to report.
    EXPECT_NO_THROW(dump->Stop());
}

// Whatever ends the process, even a kill, the name holds what came: the file
// is in place from the start on and takes whole records only.
TEST_F(PacketDumpTest, TheFileTakesItsNameOnceTheServerStartedAndHoldsWholeRecordsWhileItRuns)
{
    PacketDump* dump = NewDump();
    const std::string path = folder.file("replaced.pcap");
    std::ofstream(path) << "previous";
    dump->Start(path);
    const auto startedBytes = std::filesystem::file_size(path);
    EXPECT_TRUE(startedBytes == 0u || startedBytes == static_cast<std::uintmax_t>(DumpFileHeaderBytes)) << startedBytes;

    SendFrames(5);
    const long long expectedBytes = DumpFileHeaderBytes + 5 * (DumpRecordHeaderBytes + kFrameBytes);
    // A part with nothing new makes the download write what it holds.
    const auto giveUp = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
    while (static_cast<long long>(std::filesystem::file_size(path)) < expectedBytes &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), expectedBytes);
    dump->Stop();
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), expectedBytes);
    const auto names =
        std::distance(std::filesystem::directory_iterator(folder.file("")), std::filesystem::directory_iterator());
    EXPECT_EQ(names, 1);
}

// A pcap stream of `records` records of `recordBytes` bytes each (header
// included), from its file header on, as a server would send it.
std::string PcapStream(long long records, std::uint32_t recordBytes)
{
    const auto put32 = [](std::string& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>(value >> (8 * i));
        }
    };
    std::string stream;
    put32(stream, 0xA1B2C3D4);
    stream += std::string(16, '\0');
    put32(stream, 1);
    std::string record;
    put32(record, 1);
    put32(record, 0);
    put32(record, recordBytes - DumpRecordHeaderBytes);
    put32(record, recordBytes - DumpRecordHeaderBytes);
    record += std::string(recordBytes - DumpRecordHeaderBytes, 'r');
    for (long long n = 0; n < records; ++n) {
        stream += record;
    }
    return stream;
}

// The first part is longer than what the file buffers, so it reaches the file
// at once; the system's limit falls inside its fourth record.
TEST_F(PacketDumpTest, AFileSizeLimitOfTheSystemInTheFirstPartKeepsTheHeaderAndTheWholeRecordsBeforeIt)
{
    constexpr std::uint32_t recordBytes = 1000;
    const std::string part = PcapStream(400, recordBytes);
    sim.addFault(sim::Fault::Code(WireName<Wire::PacketDump::DownloadPart>(), 100, Korbalux::RPC::Pack(part)));
    PacketDump* dump = NewDump();
    const std::string path = folder.file("limited.pcap");
    const long long keptBytes = DumpFileHeaderBytes + 3 * recordBytes;
    {
        CaptureTestSupport::FileSizeLimit limit(static_cast<rlim_t>(keptBytes + recordBytes / 2));
        dump->Start(path);
        try {
            dump->Stop();
            FAIL() << "no error";
        } catch (const ConfigError& error) {
            EXPECT_EQ(error.getInfo(), "Could not write " + path +
                                           ": File too large; the download ended early: " + path + " keeps its first " +
                                           std::to_string(keptBytes) + " bytes, up to its last whole record");
        }
    }
    EXPECT_EQ(dump->FileSizeGet(), keptBytes);
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), keptBytes);
}

// A server whose recording never runs dry, not even after the stop: the
// download ends at the file size limit, with the whole records within it.
TEST_F(PacketDumpTest, ARecordingThatNeverRunsDryEndsAtTheFileSizeLimitAndStopSaysSo)
{
    using Part = Wire::PacketDump::DownloadPart;
    // Records of 1 KiB: every part after the first holds the same bytes.
    constexpr std::uint32_t recordBytes = 1024;
    const std::string stream = PcapStream(3 * PacketDump::PartLimitBytes / recordBytes, recordBytes);
    const std::string first = stream.substr(0, PacketDump::PartLimitBytes);
    const std::string next = stream.substr(PacketDump::PartLimitBytes, PacketDump::PartLimitBytes);
    ASSERT_EQ(next, stream.substr(2 * PacketDump::PartLimitBytes - recordBytes, PacketDump::PartLimitBytes));
    sim.addFault(sim::Fault::Code(WireName<Part>(), 100, Korbalux::RPC::Pack(first)));
    sim.addFault(sim::Fault::Code(WireName<Part>(), 100, Korbalux::RPC::Pack(next)).times(sim::kUntilCleared));
    PacketDump* dump = NewDump();
    EXPECT_EQ(dump->FileSizeLimitGet(), PacketDump::DefaultFileSizeLimitBytes);
    const long long limitBytes = 3LL * PacketDump::PartLimitBytes + 100;
    dump->FileSizeLimitSet(limitBytes);
    const std::string path = folder.file("endless.pcap");
    dump->Start(path);

    const long long keptBytes = DumpFileHeaderBytes + (limitBytes - DumpFileHeaderBytes) / recordBytes * recordBytes;
    try {
        dump->Stop();
        FAIL() << "no error";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.getInfo(), "PacketDump: the recording passed the file size limit of " +
                                       std::to_string(limitBytes) + " bytes; the download ended early: " + path +
                                       " keeps its first " + std::to_string(keptBytes) +
                                       " bytes, up to its last whole record");
    }
    EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(path)), keptBytes);
}

// Waits until the file at `path` holds `bytes` bytes; returns the largest size
// the dump showed meanwhile.
long long WaitForFileBytes(const PacketDump& dump, const std::string& path, long long bytes)
{
    long long largestShownBytes = dump.FileSizeGet();
    const auto giveUp = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
    while (static_cast<long long>(std::filesystem::file_size(path)) != bytes &&
           std::chrono::steady_clock::now() < giveUp) {
        largestShownBytes = std::max(largestShownBytes, dump.FileSizeGet());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::max(largestShownBytes, dump.FileSizeGet());
}

// Whether `bytes` is a pcap file header and `records` records of kFrameBytes.
void ExpectWholeRecords(const std::string& bytes, long long records)
{
    const long long recordBytes = DumpRecordHeaderBytes + kFrameBytes;
    ASSERT_EQ(static_cast<long long>(bytes.size()), DumpFileHeaderBytes + records * recordBytes);
    EXPECT_EQ(Word(bytes, 0), 0xA1B2C3D4u);
    for (long long n = 0; n < records; ++n) {
        const auto at = static_cast<std::size_t>(DumpFileHeaderBytes + n * recordBytes);
        EXPECT_EQ(Word(bytes, at + 8), static_cast<std::uint32_t>(kFrameBytes)) << "record " << n;
        EXPECT_EQ(Word(bytes, at + 12), static_cast<std::uint32_t>(kFrameBytes)) << "record " << n;
    }
}

// The dump's limit falls inside the fourth record of ten: from the moment the
// download meets it, the file on disk holds the header and the three whole
// records, so that a kill before Stop loses none of them, and the size shown
// is theirs.
TEST_F(PacketDumpTest, AtItsFileSizeLimitADumpWritesEveryKeptRecordToTheFileBeforeStop)
{
    const long long recordBytes = DumpRecordHeaderBytes + kFrameBytes;
    const long long limitBytes = DumpFileHeaderBytes + 3 * recordBytes + recordBytes / 2;
    const long long keptBytes = DumpFileHeaderBytes + 3 * recordBytes;
    PacketDump* dump = NewDump();
    dump->FileSizeLimitSet(limitBytes);
    const std::string path = folder.file("limited.pcap");
    dump->Start(path);
    SendFrames(10);

    EXPECT_LE(WaitForFileBytes(*dump, path, keptBytes), limitBytes);
    // The size shown follows the records' writing by a moment.
    const auto giveUp = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
    while (dump->FileSizeGet() != keptBytes && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(dump->FileSizeGet(), keptBytes);
    ExpectWholeRecords(FileBytes(path), 3);

    EXPECT_THROW(dump->Stop(), DomainError);
    EXPECT_EQ(dump->FileSizeGet(), keptBytes);
    ExpectWholeRecords(FileBytes(path), 3);
}

// The system's limit falls inside the fourth record: the write that met it
// left half a record, which is cut off at once rather than at Stop.
TEST_F(PacketDumpTest, AWriteFailureLeavesOnlyWholeRecordsOnDiskBeforeStop)
{
    const long long recordBytes = DumpRecordHeaderBytes + kFrameBytes;
    const long long keptBytes = DumpFileHeaderBytes + 3 * recordBytes;
    PacketDump* dump = NewDump();
    const std::string path = folder.file("full.pcap");
    CaptureTestSupport::FileSizeLimit limit(static_cast<rlim_t>(keptBytes + recordBytes / 2));
    dump->Start(path);
    SendFrames(10);

    WaitForFileBytes(*dump, path, keptBytes);
    EXPECT_EQ(dump->FileSizeGet(), keptBytes);
    ExpectWholeRecords(FileBytes(path), 3);
    EXPECT_THROW(dump->Stop(), ConfigError);
}

TEST_F(PacketDumpTest, AFileSizeLimitBelowTheFileHeaderIsRefusedAndKeepsTheLast)
{
    PacketDump* dump = NewDump();
    dump->FileSizeLimitSet(DumpFileHeaderBytes);
    for (long long limit : {DumpFileHeaderBytes - 1, 0LL, -1LL}) {
        SCOPED_TRACE(limit);
        EXPECT_THROW(dump->FileSizeLimitSet(limit), ConfigError);
    }
    EXPECT_EQ(dump->FileSizeLimitGet(), DumpFileHeaderBytes);
}

// A record that would have to wait in memory without end: the download ends
// with the file header, the only whole part of the recording.
TEST_F(PacketDumpTest, ARecordLongerThanAnyReaderTakesEndsTheDownloadWithWhatIsWhole)
{
    using Part = Wire::PacketDump::DownloadPart;
    std::string first = PcapStream(0, DumpRecordHeaderBytes);
    first += std::string(8, '\0') + std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8);
    first += std::string(PacketDump::PartLimitBytes - first.size(), 'x');
    sim.addFault(sim::Fault::Code(WireName<Part>(), 100, Korbalux::RPC::Pack(first)));
    sim.addFault(
        sim::Fault::Code(WireName<Part>(), 100, Korbalux::RPC::Pack(std::string(PacketDump::PartLimitBytes, 'x')))
            .times(sim::kUntilCleared));
    PacketDump* dump = NewDump();
    const std::string path = folder.file("endless-record.pcap");
    dump->Start(path);
    try {
        dump->Stop();
        FAIL() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_NE(error.getInfo().find("a record longer than " + std::to_string(PacketDump::MaxRecordBytes) +
                                       " bytes at offset 24"),
                  std::string::npos)
            << error.getInfo();
    }
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(DumpFileHeaderBytes));
}

TEST_F(PacketDumpTest, APartLongerThanAskedForIsRefusedAndNotWritten)
{
    PacketDump* dump = NewDump();
    sim.addFault(sim::Fault::Code(WireName<Wire::PacketDump::DownloadPart>(), 100,
                                  Korbalux::RPC::Pack(std::string(PacketDump::PartLimitBytes + 1, 'x'))));
    const std::string path = folder.file("oversize.pcap");
    dump->Start(path);
    WaitForFirstPartRequest();
    try {
        dump->Stop();
        FAIL() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_NE(error.getInfo().find("more than the 1048576 asked for"), std::string::npos) << error.getInfo();
    }
    EXPECT_EQ(dump->FileSizeGet(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(PacketDumpTest, DestroyingARunningDumpStopsItsDownloadAndTheServersDump)
{
    PacketDump* dump = NewDump();
    dump->Start(folder.file("running.pcap"));
    WaitForDumpBytes(*dump, DumpFileHeaderBytes);
    DestroyDump(dump);

    EXPECT_EQ(ServerCount<sim::PacketDumpObject>(), 0u);
    const auto names = journal().names();
    EXPECT_NE(std::find(names.begin(), names.end(), WireName<Wire::PacketDump::Stop>()), names.end());
}

TEST_F(PacketDumpTest, DestroyingADumpWhosePartIsNeverAnsweredEndsItsDownload)
{
    sim.addFault(sim::Fault::NoReply(WireName<Wire::PacketDump::DownloadPart>()).times(sim::kUntilCleared));
    PacketDump* dump = NewDump();
    dump->Start(folder.file("silent.pcap"));
    WaitForFirstPartRequest();
    DestroyDump(dump);

    EXPECT_EQ(ServerCount<sim::PacketDumpObject>(), 0u);
}

TEST_F(PacketDumpTest, StopGivesUpAPartNeverAnsweredAndSaysSo)
{
    sim.addFault(sim::Fault::NoReply(WireName<Wire::PacketDump::DownloadPart>()).times(sim::kUntilCleared));
    PacketDump* dump = NewDump();
    const std::string path = folder.file("silent.pcap");
    dump->Start(path);
    try {
        dump->Stop();
        FAIL() << "no error";
    } catch (const TechnicalError& error) {
        EXPECT_EQ(error.getInfo(), "PacketDump: no answer to \"" + WireName<Wire::PacketDump::DownloadPart>() +
                                       "\" within " + std::to_string(PacketDump::PartAnswerLimitSeconds) +
                                       " s; the download ended early: " + path +
                                       " keeps its first 0 bytes, up to its last whole record");
    }
    EXPECT_NO_THROW(dump->Stop());
}

bool AlwaysInterrupted() noexcept { return true; }

TEST_F(PacketDumpTest, AnInterruptionEndsStopsWaitForAPartNeverAnswered)
{
    sim.addFault(sim::Fault::NoReply(WireName<Wire::PacketDump::DownloadPart>()).times(sim::kUntilCleared));
    PacketDump* dump = NewDump();
    const std::string path = folder.file("silent.pcap");
    dump->Start(path);
    WaitForFirstPartRequest();
    Korbalux::RPC::SetInterruptionCheck(&AlwaysInterrupted);
    EXPECT_THROW(dump->Stop(), Korbalux::RPC::WaitInterrupted);
    Korbalux::RPC::SetInterruptionCheck(nullptr);

    // The download is over and its file closed.
    EXPECT_NO_THROW(dump->Stop());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PacketDumpTest, ASecondStartWhileRunningChangesNothing)
{
    PacketDump* dump = NewDump();
    const std::string first = folder.file("first.pcap");
    dump->Start(first);
    dump->Start(folder.file("second.pcap"));
    EXPECT_EQ(dump->FileNameGet(), first);
    EXPECT_FALSE(std::filesystem::exists(folder.file("second.pcap")));
    dump->Stop();
}

} // namespace
} // namespace API::Testing
