#include "api/capture/CaptureResultSnapshot.h"

#include <algorithm>
#include <typeindex>

#include "api/capture/CaptureFrameFetch.h"
#include "api/capture/CaptureRawPacket.h"
#include "api/capture/CapturedFrame.h"
#include "api/capture/PCAPWriter.h"
#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "communication/commands/Capture.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::Capture;

// The server reads frames by index only, so a batch of snapshots gains nothing
// over one refresh each: every snapshot refreshes on its own.
std::shared_ptr<AbstractAsyncResult> RefreshEach(const Korbalux::RPC::Client&,
                                                 const std::vector<AbstractRefreshableResult*>& objects)
{
    for (AbstractRefreshableResult* object : objects) {
        object->Refresh();
    }
    return std::make_shared<Detail::AsyncNoResult>();
}

} // namespace

struct CaptureResultSnapshot::Impl {
    CaptureRawPacket& capture;
    std::vector<ChildObject<CapturedFrame>> frames;
    Wire::Status status;
    std::string lastFileName;
    long long refreshTimestampNs = 0;

    long long Counter(Wire::StatusInfoId id) const
    {
        if (const long long* value = status.find(id)) {
            return *value;
        }
        throw PrivateExceptions::CounterUnavailable(Wire::ConvertStatusInfoId(id));
    }

    Wire::Status FetchStatus() const { return capture.getClient().send<Wire::GetStatus>(capture.getRemoteId()); }

    void ClearOnServer() const { capture.getClient().send<Wire::Clear>(capture.getRemoteId()); }

    // Fetches what the server holds beyond the held frames, at most
    // RefreshLimitBytes of them.
    void FetchFrames(AbstractObject& owner, long long total)
    {
        const Detail::FetchedFrames fetched = Detail::FetchCapturedFrames(
            capture.getClient(), capture.getRemoteId(), static_cast<long long>(frames.size()), total,
            CaptureResultSnapshot::RefreshLimitBytes, [this, &owner](const Wire::FrameInfo& frame) {
                frames.push_back(MakeChildObject<CapturedFrame>(owner, frame.timestamp, frame.bytes));
            });
        if (fetched.replied) {
            refreshTimestampNs = fetched.refreshTimestampNs;
        }
    }

    void Save(const std::string& fileName, Detail::PCAPPrecision precision)
    {
        Detail::PCAPWriter writer(fileName, precision);
        for (const ChildObject<CapturedFrame>& frame : frames) {
            const std::vector<unsigned char>& bytes = frame.Get()->BufferGet();
            writer.write(frame.Get()->TimestampGet(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        writer.close();
        lastFileName = fileName;
    }
};

CaptureResultSnapshot::CaptureResultSnapshot(CaptureRawPacket& capture)
    : AbstractRefreshableResult(capture, "CaptureResult", capture.getClient())
{
    Detail::RegisterRefreshFunction(std::type_index(typeid(CaptureResultSnapshot)), &RefreshEach);
    fImpl.reset(new Impl{capture, {}, {}, {}, 0});
    RefreshImpl();
    capture.UnregisterChild(this);
}

CaptureResultSnapshot::~CaptureResultSnapshot()
{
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
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Self>({
        {"PacketCount", &Self::PacketCountGet},
        {"ByteCount", [](const Self& self) { return DataSize(self.ByteCountGet()); }},
        {"ErrorCount", &Self::ErrorCountGet},
        {"Active for", [](const Self& self) { return Duration(self.CaptureDurationGet()); }},
        {"Pcap.LastFileName", [](const Self& self) { return self.PcapLastFileNameGet(); }},
        {"State", &Self::StateNameGet},
        {"Refresh.Timestamp", [](const Self& self) { return Duration(self.RefreshTimestampGet()); }},
    });
    return table;
}

bool CaptureResultSnapshot::Finalize()
{
    if (std::unique_ptr<Impl> impl = std::move(fImpl)) {
        impl->ClearOnServer();
    }
    return AbstractObject::Finalize();
}

void CaptureResultSnapshot::RefreshImpl()
{
    const Wire::Status first = fImpl->FetchStatus();
    fImpl->FetchFrames(*this,
                       first.find(Wire::StatusInfoId::PacketCount) ? *first.find(Wire::StatusInfoId::PacketCount) : 0);
    fImpl->status = fImpl->FetchStatus();
}

long long CaptureResultSnapshot::PacketCountGet() const { return fImpl->Counter(Wire::StatusInfoId::PacketCount); }

long long CaptureResultSnapshot::ByteCountGet() const { return fImpl->Counter(Wire::StatusInfoId::ByteCount); }

long long CaptureResultSnapshot::ErrorCountGet() const { return fImpl->Counter(Wire::StatusInfoId::ErrorCount); }

long long CaptureResultSnapshot::CaptureDurationGet() const { return fImpl->Counter(Wire::StatusInfoId::Duration); }

std::string CaptureResultSnapshot::StateNameGet() const
{
    switch (fImpl->Counter(Wire::StatusInfoId::State)) {
    case 0:
        return "unknown";
    case 1:
        return "unavailable";
    case 2:
        return "inactive";
    case 3:
        return "active";
    default:
        return "invalid";
    }
}

long long CaptureResultSnapshot::RefreshTimestampGet() const { return fImpl->refreshTimestampNs; }

std::vector<CapturedFrame*> CaptureResultSnapshot::FramesGet()
{
    std::vector<CapturedFrame*> frames;
    frames.reserve(fImpl->frames.size());
    for (const ChildObject<CapturedFrame>& frame : fImpl->frames) {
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
    fImpl->frames.clear();
    fImpl->ClearOnServer();
    fImpl->status = {};
}

void CaptureResultSnapshot::PcapSave(const std::string& fileName)
{
    fImpl->Save(fileName, Detail::PCAPPrecision::Microseconds);
}

void CaptureResultSnapshot::PcapNanoSave(const std::string& fileName)
{
    fImpl->Save(fileName, Detail::PCAPPrecision::Nanoseconds);
}

} // namespace API
