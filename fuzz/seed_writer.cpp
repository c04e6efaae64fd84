// Writes the seeds of the fuzz targets whose inputs are built with the
// project's own encoders rather than typed: real replies and requests, framed
// and laid out as each target reads its input (see the target's header
// comment). Run from the fuzz build: fuzz_seed_writer <fuzz/seeds folder>.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "communication/Exceptions.h"
#include "fuzz/FuzzCommands.h"
#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/Serialization.h"
#include "sim/capture/PcapStream.h"

namespace {

namespace Comm = Korbalux::Communication;
namespace RPC = Korbalux::RPC;
using FuzzCommands::Catalogue;
using Korbalux::RPC::Pack;

// Set by main before the first seed function runs; Write reads it for the root of each path it
// builds.
std::filesystem::path gSeeds;

// Puts one seed at gSeeds/target/name. Missing folders are created first, because opening a file
// does not create its parents. Binary mode keeps bytes such as 0x0a untranslated, and a seed of
// the same name is replaced, so a second run refreshes the set.
void Write(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path folder = gSeeds / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// High byte first: 300 becomes 01 2c. Only the low 16 bits are kept, so an index or length must
// stay below 65536.
std::string Two(std::size_t value) { return {static_cast<char>(value >> 8 & 0xff), static_cast<char>(value & 0xff)}; }

// The command's position in the list (counting only batched ones when asked).
template <typename Wanted>
std::size_t IndexOf(bool batchedOnly = false)
{
    // Advances only for commands that pass the filter, so a command's batched position can be
    // smaller than its position in the full list. A header must carry the one that fits its kind.
    std::size_t index = 0;
    std::size_t found = SIZE_MAX;
    Comm::ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
        if (!batchedOnly || Cmd::batched) {
            // The second test keeps the first position when a command is listed twice. SIZE_MAX
            // marks "not found yet" and is also returned when nothing matches.
            if (std::is_same_v<Cmd, Wanted> && found == SIZE_MAX) {
                found = index;
            }
            ++index;
        }
    });
    return found;
}

template <typename Cmd>
std::string Success(const typename Cmd::result_type& result)
{
    return RPC::EncodeReply(RPC::Client::kResultSuccess, Pack(result));
}

template <typename Cmd>
std::string Success()
{
    // A void result has no value to construct or pack, so an empty attribute stands in its place;
    // other commands send a default-constructed result.
    if constexpr (std::is_void_v<typename Cmd::result_type>) {
        return RPC::EncodeReply(RPC::Client::kResultSuccess, RPC::RecursiveAttribute());
    } else {
        return Success<Cmd>(typename Cmd::result_type{});
    }
}

// ---- client_session_fuzz ----------------------------------------------------

std::string Header(std::uint8_t kind, std::size_t first, std::size_t second, std::uint8_t parameter)
{
    // Six bytes: Header(1, 5, 0, 2) gives 01 00 05 00 00 02. The braces build a one-character
    // string, so the additions that follow join text rather than add numbers.
    return std::string{static_cast<char>(kind)} + Two(first) + Two(second) + static_cast<char>(parameter);
}

// The length field counts the bytes after it, so steps can be joined without separators: Step(3,
// "") is 03 00 00.
std::string Step(std::uint8_t step, const std::string& bytes)
{
    return static_cast<char>(step) + Two(bytes.size()) + bytes;
}

std::string Reply(const std::string& payload) { return Step(0, payload); }

// Each seed is one header followed by its steps in the order they are to be read. The header's
// first byte is 0 for the call seeds, 1 for batches, 2 for the download, 3 for the async pair and
// 4 for the command list.
void ClientSessionSeeds()
{
    const std::string target = "client_session_fuzz";
    using Timestamp = Comm::Server::GetCurrentTimestamp;
    using Version = Comm::HSDaemon::GetVersion;
    using Frames = Comm::Capture::GetFrames;
    using PortCounters = Comm::Port::Results::GetCounters;

    Write(target, "call_timestamp", Header(0, IndexOf<Timestamp>(), 0, 0) + Reply(Success<Timestamp>(1700000000000)));
    Write(target, "call_hubstead_version",
          Header(0, IndexOf<Version>(), 0, 0) + Reply(Success<Version>(std::string("2.21.0"))));
    Write(target, "call_remote_exception",
          Header(0, IndexOf<Timestamp>(), 0, 0) + Reply(RPC::EncodeException(Comm::BadIPv4Address())));
    Write(target, "call_compressed", Header(0, IndexOf<Timestamp>(), 0, 0) + Step(4, Success<Timestamp>(42)));
    // The two replies carry different results, 1 and 2, so they can be told apart.
    Write(target, "call_wrong_id_first",
          Header(0, IndexOf<Timestamp>(), 0, 0) + Step(16, Success<Timestamp>(1)) + Reply(Success<Timestamp>(2)));
    // The explicit length 12 is needed: without it the string would end at the first zero byte and
    // hold just 01.
    Write(target, "call_truncated_frame",
          Header(0, IndexOf<Timestamp>(), 0, 0) +
              Step(1, std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00", 12)));
    Write(target, "call_half_close", Header(0, IndexOf<Timestamp>(), 0, 0) + Step(3, ""));
    Write(target, "command_list_refused",
          Header(4, IndexOf<Timestamp>(), 0, 0) + Reply(RPC::EncodeTechnicalError("no commands today")));

    Comm::Port::Results::GetCounters::result_type counters;
    // The last header byte, 2, equals the number of records in the reply; the next seed sets 3
    // against a single record.
    Write(target, "batch_port_counters",
          Header(1, IndexOf<PortCounters>(true), 0, 2) +
              Reply(RPC::EncodeReply(RPC::Client::kResultSuccess, Pack(std::vector{counters, counters}))));
    Write(target, "batch_count_differs",
          Header(1, IndexOf<PortCounters>(true), 0, 3) +
              Reply(RPC::EncodeReply(RPC::Client::kResultSuccess, Pack(std::vector{counters}))));

    Comm::Capture::CaptureResult frames;
    frames.refreshTimestamp = 1700000000000000000;
    frames.frames.push_back({1700000000000000000, std::vector<unsigned char>(60, 0x45)});
    frames.frames.push_back({1700000000000001000, std::vector<unsigned char>(64, 0x08)});
    // The first reply holds both frames, the second none.
    Write(target, "download_two_frames",
          Header(2, 0, 0, 1) + Reply(Success<Frames>(frames)) + Reply(Success<Frames>(Comm::Capture::CaptureResult{})));

    using Status = Comm::Capture::GetStatus;
    // The one kind here that fills both command fields; the replies follow in the same order as
    // the commands.
    Write(target, "async_two_calls",
          Header(3, IndexOf<Timestamp>(), IndexOf<Status>(), 1) + Reply(Success<Timestamp>(7)) +
              Reply(Success<Status>()));
}

// ---- sim_dispatch_fuzz (the Hubstead port) ----------------------------------

template <typename Cmd>
std::string Request()
{
    // Counts over HubsteadCatalogue alone, so these positions are not interchangeable with
    // IndexOf's. Cmd must be in that list, since the starting value 0 is also the first command's
    // index.
    std::size_t index = 0;
    std::size_t found = 0;
    Comm::ForEachCommand(Comm::HubsteadCatalogue{}, [&]<typename Each>() {
        if (std::is_same_v<Each, Cmd>) {
            found = index;
        }
        ++index;
    });
    const std::string arguments = RPC::Serialize(Pack(FuzzCommands::Arguments<Cmd>()));
    // Index, argument length, then the serialized arguments, so several requests can follow one
    // another in one seed.
    return Two(found) + Two(arguments.size()) + arguments;
}

void HubsteadDispatchSeeds()
{
    const std::string target = "sim_dispatch_fuzz";
    namespace Daemon = Comm::HSDaemon;
    namespace Device = Comm::MobileDevice;
    Write(target, "hubstead_daemon",
          "\x01" + Request<Daemon::GetDeviceListSize>() + Request<Daemon::GetDevices>() +
              Request<Daemon::GetRegisteredDeviceIdentifiers>() + Request<Daemon::GetVersion>() +
              Request<Daemon::GetUsers>());
    Write(target, "hubstead_device",
          "\x01" + Request<Daemon::GetDevices>() + Request<Device::DeviceIdGet>() + Request<Device::StateGet>() +
              Request<Device::TryLock>() + Request<Device::LockOwnerGet>() + Request<Device::Prepare>() +
              Request<Device::Start>());
    // Order matters: the stream is created before the requests that follow it, and destroyed last.
    Write(target, "hubstead_stream",
          "\x01" + Request<Comm::Stream::Create>() + Request<Comm::Stream::SetNumberOfFrames>() +
              Request<Comm::Frame::Create>() + Request<Comm::Stream::Destroy>());
}

// ---- pcap_stream_fuzz -------------------------------------------------------

void PcapStreamSeeds()
{
    const std::string target = "pcap_stream_fuzz";
    sim::capture::PcapStream stream;
    stream.restart(65535);
    stream.append(1700000000000000000, std::vector<std::uint8_t>(60, 0x45));
    stream.append(1700000000001000000, std::vector<std::uint8_t>(1514, 0x08));
    // A record without data, so its record header is all it adds to the stream.
    stream.append(1700000000002000000, {});
    const std::string bytes(stream.bytes());
    // The leading byte is the piece size less one: ff feeds 256 bytes at a time, 06 feeds 7 and 00
    // feeds 1.
    Write(target, "three_records_whole", std::string(1, '\xff') + bytes);
    Write(target, "three_records_in_sevens", std::string(1, '\x06') + bytes);
    // Keeps the 24-byte file header, the first record (16 + 60) and the second's header with 100
    // of its 1514 data bytes: 216 bytes, of which the first 100 end on a whole record.
    Write(target, "cut_in_second_record", std::string(1, '\x00') + bytes.substr(0, 24 + 16 + 60 + 16 + 100));
    // The same records as a big-endian writer lays them out: magic and lengths swapped.
    std::string swapped = bytes.substr(0, 40);
    std::reverse(swapped.begin(), swapped.begin() + 4);
    // Offset 8 in the record header is the captured length, which tells where the record ends: 60
    // turns from 3c 00 00 00 into 00 00 00 3c.
    std::reverse(swapped.begin() + 24 + 8, swapped.begin() + 24 + 12);
    // Appends the first record's 60 data bytes unchanged, as byte order affects only header
    // fields.
    Write(target, "big_endian_header", std::string(1, '\x03') + swapped + bytes.substr(40, 60));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seeds folder>\n", argv[0]);
        return 2;
    }
    // Must precede the calls below, which write under this folder.
    gSeeds = argv[1];
    ClientSessionSeeds();
    HubsteadDispatchSeeds();
    PcapStreamSeeds();
    return 0;
}
