/*
 * Holds a local copy of the frames a capture recorded, with the server's last status, and writes
 * those frames to pcap files. A refresh on its own runs Impl::Refresh, which downloads the frames
 * beyond those held and renews the status; in a batch, AppendToBatch and AcceptResult take at most
 * one request's worth of frames and leave the status alone. Both ways check a whole reply before
 * storing its frames through Take. Getters and saves work on the local copy. The number of held
 * frames is also the index where the next download starts, so local and server frames must be
 * cleared together.
 */
#include "api/capture/CaptureResultSnapshot.h"

#include <algorithm>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "api/capture/CaptureFrameFetch.h"
#include "api/capture/CaptureRawPacket.h"
#include "api/capture/CapturedFrame.h"
#include "api/capture/PCAPWriter.h"
#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/ValueChecks.h"
#include "api/port/BurstmillPort.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "communication/commands/Capture.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"

namespace API {

namespace {

namespace CaptureWire = Korbalux::Communication::Capture;

// An untagged Ethernet frame without its CRC: every port lets it in.
constexpr std::size_t kEthernetFrameBytes = 1514;

// A code without an entry here is reported as "invalid" by StateNameGet.
constexpr Detail::EnumName<CaptureWire::State> kStateNames[] = {
    {CaptureWire::State::Unknown, "unknown"},
    {CaptureWire::State::Unavailable, "unavailable"},
    {CaptureWire::State::Inactive, "inactive"},
    {CaptureWire::State::Active, "active"},
};

} // namespace

struct CaptureResultSnapshot::Impl {
    CaptureRawPacket& capture;
    // The first refresh's notice, raised by the ResultGet that made the snapshot.
    std::exception_ptr firstNotice;
    // In the server's order and without gaps: its size is the server index of the next frame to
    // ask for.
    std::vector<ChildObject<CapturedFrame>> frames;
    // Replaced only at the end of a complete Refresh, and emptied by Clear.
    CaptureWire::Status status;
    std::string lastFileName;
    long long refreshTimestampNs = 0;
    // The port's maximum MDL, bytes, once asked.
    std::optional<std::size_t> maxFrameBytes;

    // The lookup yields a pointer, so a counter of 0 is returned as a value and only an absent one
    // raises the error.
    long long Counter(CaptureWire::StatusInfoId id) const
    {
        if (const long long* value = status.find(id)) {
            return *value;
        }
        throw PrivateExceptions::CounterUnavailable(CaptureWire::ConvertStatusInfoId(id));
    }

    CaptureWire::Status FetchStatus() const
    {
        const Korbalux::RPC::Client& client = capture.getClient();
        CaptureWire::Status fetched = client.send<CaptureWire::GetStatus>(capture.getRemoteId());
        // Checked before the status is returned, so a refused one never replaces the stored
        // status.
        Checks::RefuseIf<CaptureWire::GetStatus>(client, Checks::NegativeCount(fetched));
        return fetched;
    }

    // Refuses, before any of them is taken, frames that no capture holds: a
    // time stamp before the server's epoch, more bytes than the port's
    // interface lets in. That maximum is asked once, when a frame longer than
    // an untagged Ethernet frame first comes.
    template <typename Cmd>
    void CheckFrames(const std::vector<CaptureWire::FrameInfo>& received)
    {
        const Korbalux::RPC::Client& client = capture.getClient();
        for (const CaptureWire::FrameInfo& frame : received) {
            Checks::RefuseIf<Cmd>(client, Checks::Negative("time stamp", frame.timestamp));
            if (frame.bytes.size() <= kEthernetFrameBytes) {
                continue;
            }
            if (!maxFrameBytes) {
                auto* port = dynamic_cast<BurstmillPort*>(capture.ParentGet());
                if (port == nullptr) {
                    continue;
                }
                // Kept for later frames and refreshes, so the port is asked once per snapshot.
                // Frames of up to 1514 bytes never get here; one of 1515 does.
                maxFrameBytes = port->MDLMaximumGet();
            }
            Checks::RefuseIf<Cmd>(client, Checks::LongerThan("frame", frame.bytes.size(), *maxFrameBytes));
        }
    }

    // For the snapshot's removal only: its Finalize, or its destructor where that
    // did not run.
    void ClearOnServer() const { SendForRemoval<CaptureWire::Clear>(capture.getClient(), capture.getRemoteId()); }

    void Take(AbstractObject& owner, long long timestamp, std::vector<unsigned char> bytes)
    {
        frames.push_back(MakeChildObject<CapturedFrame>(owner, timestamp, std::move(bytes)));
    }

    // Fetches what the server holds beyond the held frames, at most the
    // capture's refresh limit of them; the notice to raise when that limit
    // stopped it short of `total`.
    std::exception_ptr FetchFrames(AbstractObject& owner, long long total)
    {
        const long long limitBytes = capture.RefreshLimitGet();
        // The held count is read once as the starting index, although Take lengthens the list
        // while the download runs.
        const Detail::FetchedFrames fetched = Detail::FetchCapturedFrames(
            capture.getClient(), capture.getRemoteId(), static_cast<long long>(frames.size()), total, limitBytes,
            [this, &owner](CaptureWire::FrameInfo&& frame) { Take(owner, frame.timestamp, std::move(frame.bytes)); },
            [this](const std::vector<CaptureWire::FrameInfo>& received) {
                CheckFrames<CaptureWire::GetFrames>(received);
            });
        // Without a reply there is no new server time. With 1000 frames held of a total of 1000,
        // for example, no request goes out and the earlier timestamp stays.
        if (fetched.replied) {
            refreshTimestampNs = fetched.refreshTimestampNs;
        }
        if (!fetched.limited) {
            return nullptr;
        }
        std::ostringstream text;
        text << "CaptureResult: the refresh stopped at the capture's refresh limit of " << limitBytes
             << " bytes (RefreshLimitSet) with " << frames.size() << " of the " << total
             << " frames held; the next refresh goes on from there";
        // Returned instead of thrown, so that Refresh can still fetch the closing status. The
        // text's held count already includes the frames just taken.
        return std::make_exception_ptr(DomainError(text.str()));
    }

    // Status, frames, status again; the notice of a download the refresh
    // limit stopped short.
    std::exception_ptr Refresh(AbstractObject& owner)
    {
        // The first status fixes where the download ends, even if the capture is still recording.
        // With none held and 2500 counted, the requests are for 1000, 1000 and 500 frames, if the
        // limit allows. Should the closing status say 2540, the next refresh starts at index 2500.
        // A status without a packet count is taken as 0, so no frames are asked for.
        const CaptureWire::Status first = FetchStatus();
        const long long* total = first.find(CaptureWire::StatusInfoId::PacketCount);
        std::exception_ptr notice = FetchFrames(owner, total != nullptr ? *total : 0);
        status = FetchStatus();
        return notice;
    }

    void Save(const std::string& fileName, Detail::PCAPPrecision precision)
    {
        Detail::PCAPWriter writer(fileName, precision);
        for (const ChildObject<CapturedFrame>& frame : frames) {
            const std::vector<unsigned char>& bytes = frame.Get()->BufferGet();
            writer.write(frame.Get()->TimestampGet(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        writer.close();
        // Set after the writer has closed, so a save that throws leaves the name of the last
        // completed one.
        lastFileName = fileName;
    }
};

// If the first refresh throws instead of returning a notice, this class's destructor does not run.
// No clear command is sent then, and the recorded frames stay on the server for another attempt.
CaptureResultSnapshot::CaptureResultSnapshot(CaptureRawPacket& capture)
    : AbstractRefreshableResult(capture, "CaptureResult", capture.getClient())
{
    fImpl.reset(new Impl{capture, {}, {}, {}, {}, 0, {}});
    // A refresh the limit stopped short still makes the snapshot, with what it
    // took: otherwise the next ResultGet would start from nothing again.
    fImpl->firstNotice = fImpl->Refresh(*this);
    capture.UnregisterChild(this);
}

void CaptureResultSnapshot::RaiseFirstRefreshNotice()
{
    // The exchange empties the stored notice before it is thrown, so a second call passes
    // silently.
    if (std::exception_ptr notice = std::exchange(fImpl->firstNotice, nullptr)) {
        std::rethrow_exception(notice);
    }
}

CaptureResultSnapshot::~CaptureResultSnapshot()
{
    // Empty after Finalize, which has already sent the clear command. Exceptions stop here because
    // one leaving a destructor would end the program.
    if (fImpl) {
        try {
            fImpl->ClearOnServer();
        } catch (...) {
            // Nothing to tell: the capture goes anyway.
        }
    }
}

bool CaptureResultSnapshot::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& CaptureResultSnapshot::DescriptionAttributes() const
{
    using Self = CaptureResultSnapshot;
    // Built on first use and shared by all snapshots, so the entries receive the snapshot as an
    // argument instead of capturing one.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Self>({
        {"PacketCount", &Self::PacketCountGet},
        {"ByteCount", [](const Self& self) { return DataSize(self.ByteCountGet()); }},
        {"ErrorCount", &Self::ErrorCountGet},
        {"Active for", [](const Self& self) { return Duration(self.CaptureDurationGet()); }},
        {"Pcap.LastFileName", [](const Self& self) { return self.PcapLastFileNameGet(); }},
        {"State", &Self::StateNameGet},
        {"Refresh.Timestamp", [](const Self& self) { return self.RefreshTimestampGet(); }},
    });
    return table;
}

bool CaptureResultSnapshot::Finalize()
{
    // Moving the state out first means that even a throwing clear command leaves fImpl empty, and
    // the destructor does not send it again. The held frames are destroyed at the end of this
    // block, before the base class finalizes.
    if (std::unique_ptr<Impl> impl = std::move(fImpl)) {
        impl->ClearOnServer();
    }
    return AbstractObject::Finalize();
}

void CaptureResultSnapshot::RefreshImpl()
{
    // By now the frames and the new status are stored, so a caller that catches the notice can use
    // them or refresh again to continue.
    if (std::exception_ptr notice = fImpl->Refresh(*this)) {
        std::rethrow_exception(notice);
    }
}

void CaptureResultSnapshot::AppendToBatch(BatchType& batch)
{
    // With 1500 frames held, this asks for up to 1000 frames from index 1500. Neither the server's
    // total nor the refresh limit enters into it.
    batch.append(fImpl->capture.getRemoteId(), static_cast<long long>(fImpl->frames.size()),
                 Detail::MaxFramesPerRequest);
}

void CaptureResultSnapshot::AcceptResult(const CaptureWire::CaptureResult& record)
{
    // Both checks come before the first Take, so a refused reply adds no frame.
    Detail::RefuseFramesBeyondAsked(Korbalux::Communication::GetTypeName<BatchType>(), record.frames.size(),
                                    Detail::MaxFramesPerRequest);
    fImpl->CheckFrames<BatchType>(record.frames);
    for (const CaptureWire::FrameInfo& frame : record.frames) {
        // The record is const, so the bytes are copied here, whereas the download in FetchFrames
        // moves them.
        fImpl->Take(*this, frame.timestamp, frame.bytes);
    }
    fImpl->refreshTimestampNs = record.refreshTimestamp;
}

long long CaptureResultSnapshot::PacketCountGet() const
{
    return fImpl->Counter(CaptureWire::StatusInfoId::PacketCount);
}

long long CaptureResultSnapshot::ByteCountGet() const { return fImpl->Counter(CaptureWire::StatusInfoId::ByteCount); }

long long CaptureResultSnapshot::ErrorCountGet() const { return fImpl->Counter(CaptureWire::StatusInfoId::ErrorCount); }

long long CaptureResultSnapshot::CaptureDurationGet() const
{
    return fImpl->Counter(CaptureWire::StatusInfoId::Duration);
}

std::string CaptureResultSnapshot::StateNameGet() const
{
    // An absent state counter raises an error here; only a code that is present but has no name
    // gives "invalid".
    const long long code = fImpl->Counter(CaptureWire::StatusInfoId::State);
    // A code past the wire's 32 bits is no state, whatever its low bits.
    const bool fits =
        code >= std::numeric_limits<std::int32_t>::min() && code <= std::numeric_limits<std::int32_t>::max();
    // Cut to 32 bits, 4294967297 would become 1 and could pass for a named state.
    const char* name = fits ? Detail::FindEnumName(kStateNames, static_cast<CaptureWire::State>(code)) : nullptr;
    return name != nullptr ? name : "invalid";
}

long long CaptureResultSnapshot::RefreshTimestampGet() const { return fImpl->refreshTimestampNs; }

std::vector<CapturedFrame*> CaptureResultSnapshot::FramesGet()
{
    std::vector<CapturedFrame*> frames;
    frames.reserve(fImpl->frames.size());
    for (const ChildObject<CapturedFrame>& frame : fImpl->frames) {
        // The snapshot keeps ownership. A later refresh adds frames without replacing these, but
        // Clear destroys them.
        frames.push_back(frame.Get());
    }
    return frames;
}

CapturedFrame* CaptureResultSnapshot::FramesGetByIndex(unsigned int index)
{
    if (index >= fImpl->frames.size()) {
        throw PrivateExceptions::OutOfRange();
    }
    return fImpl->frames[index].Get();
}

const std::string& CaptureResultSnapshot::PcapLastFileNameGet() const { return fImpl->lastFileName; }

void CaptureResultSnapshot::Clear()
{
    // With five frames still held against an emptied server, the next download would start at
    // index 5 and miss the first five frames of a new run. The last file name and refresh
    // timestamp are kept.
    fImpl->frames.clear();
    fImpl->ClearOnServer();
    fImpl->status = {};
}

void CaptureResultSnapshot::PcapSave(const std::string& fileName)
{
    // This and the nanosecond save differ only in the precision given to the writer. Neither
    // changes the held frames, so both can be used on the same download.
    fImpl->Save(fileName, Detail::PCAPPrecision::Microseconds);
}

void CaptureResultSnapshot::PcapNanoSave(const std::string& fileName)
{
    fImpl->Save(fileName, Detail::PCAPPrecision::Nanoseconds);
}

} // namespace API
