#include "api/hubstead/StreamMobile.h"

#include <utility>

#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/hubstead/DeviceSettingChecks.h"
#include "api/hubstead/FrameMobile.h"
#include "api/hubstead/Roamling.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "common/Duration.h"
#include "communication/commands/RoamlingTraffic.h"
#include "communication/commands/Stream.h"
#include "rpc/Client.h"

namespace API {

namespace MobileStreamCommands = Korbalux::Communication::Stream;

// Fields go last-declared first: the results, then the frames first to last.
struct StreamMobile::Impl {
    explicit Impl(Roamling& roamling) : roamling(&roamling) {}

    Roamling* const roamling;
    // The values a new server-side stream starts with.
    long long numberOfFrames = 100;
    long long interFrameGapNs = 10000000;
    long long initialTimeToWaitNs = 0;
    int typeOfService = 0;
    // Not known yet: empty, 0.
    std::string destinationAddress;
    int destinationPort = 0;
    int sourcePort = 0;
    ChildList<FrameMobile> frames;
    LazyChild<StreamResultHistory> history;
    // Replaced: dropped by a refresh, made by the next ResultGet.
    ChildObject<StreamResultSnapshot> snapshot;
};

StreamMobile::StreamMobile(Roamling& roamling)
    : AbstractObject(roamling, "StreamMobile"),
      GroupSchedulableObject(GroupMemberKind::None),
      Korbalux::RPC::ClientObject<StreamMobile>(
          roamling.getClient(), roamling.getClient().send<MobileStreamCommands::Create>(roamling.getRemoteId())),
      fImpl(std::make_unique<Impl>(roamling))
{
}

StreamMobile::~StreamMobile() = default;

bool StreamMobile::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& StreamMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<StreamMobile>({
        {"NumberOfFrames", &StreamMobile::NumberOfFramesGet},
        {"InterPacketGap", [](const StreamMobile& self) { return Duration(self.InterFrameGapGet()); }},
        {"InitialTimeToWait", [](const StreamMobile& self) { return Duration(self.InitialTimeToWaitGet()); }},
        {"TypeOfService", &StreamMobile::TypeOfServiceGet},
    });
    return table;
}

bool StreamMobile::Finalize()
{
    std::unique_ptr<Impl> detached = std::move(fImpl);
    detached.reset();
    getClient().send_no_return<MobileStreamCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

// The new snapshot is in place before the one it replaces goes, so that a
// failed fetch keeps the old one; the refresh's walk over the children leaves
// out a child made here (RefreshMakesFetchedChildren), so the counters are
// fetched once.
void StreamMobile::RefreshImpl()
{
    ChildObject<StreamResultSnapshot> made = MakeChildObject<StreamResultSnapshot>(*this);
    std::swap(fImpl->snapshot, made);
}

long long StreamMobile::NumberOfFramesGet() const { return fImpl->numberOfFrames; }

void StreamMobile::NumberOfFramesSet(long long count)
{
    RemoteSet<MobileStreamCommands::SetNumberOfFrames>(*this, count);
    fImpl->numberOfFrames = count;
}

long long StreamMobile::InterFrameGapGet() const { return fImpl->interFrameGapNs; }

void StreamMobile::InterFrameGapSet(long long gapNs)
{
    RemoteSet<MobileStreamCommands::SetInterFrameGap>(*this, gapNs);
    fImpl->interFrameGapNs = gapNs;
}

long long StreamMobile::InitialTimeToWaitGet() const { return fImpl->initialTimeToWaitNs; }

void StreamMobile::InitialTimeToWaitSet(long long waitNs)
{
    RemoteSet<MobileStreamCommands::SetInitialTimeToWait>(*this, waitNs);
    fImpl->initialTimeToWaitNs = waitNs;
}

int StreamMobile::TypeOfServiceGet() const { return fImpl->typeOfService; }

void StreamMobile::TypeOfServiceSet(int tos)
{
    RemoteSet<MobileStreamCommands::SetTypeOfService>(*this, tos);
    fImpl->typeOfService = tos;
}

void StreamMobile::SourcePortSet(int port)
{
    RemoteSet<MobileStreamCommands::SetLocalPort>(*this, Detail::CheckedDevicePort(port, "UDP source port"));
    fImpl->sourcePort = port;
}

int StreamMobile::SourcePortGet() const
{
    if (fImpl->sourcePort == 0) {
        fImpl->sourcePort = getClient().send<MobileStreamCommands::GetLocalPort>(getRemoteId());
    }
    return fImpl->sourcePort;
}

void StreamMobile::DestinationPortSet(int port)
{
    RemoteSet<MobileStreamCommands::SetRemotePort>(*this, Detail::CheckedDevicePort(port, "UDP destination port"));
    fImpl->destinationPort = port;
}

int StreamMobile::DestinationPortGet() const
{
    if (fImpl->destinationPort == 0) {
        fImpl->destinationPort = getClient().send<MobileStreamCommands::GetRemotePort>(getRemoteId());
    }
    return fImpl->destinationPort;
}

void StreamMobile::DestinationAddressSet(const std::string& address)
{
    RemoteSet<MobileStreamCommands::SetRemoteAddress>(*this, address);
    fImpl->destinationAddress = address;
}

std::string StreamMobile::DestinationAddressGet() const
{
    if (fImpl->destinationAddress.empty()) {
        fImpl->destinationAddress = getClient().send<MobileStreamCommands::GetRemoteAddress>(getRemoteId());
    }
    return fImpl->destinationAddress;
}

void StreamMobile::ResultClear()
{
    getClient().send<MobileStreamCommands::ClearCounters>(getRemoteId());
    if (StreamResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
    if (StreamResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
}

StreamResultSnapshot* StreamMobile::ResultGet()
{
    if (StreamResultSnapshot* kept = fImpl->snapshot.TryGet()) {
        return kept;
    }
    ChildObject<StreamResultSnapshot> made = MakeChildObject<StreamResultSnapshot>(*this);
    StreamResultSnapshot* snapshot = made.Get();
    fImpl->snapshot = std::move(made);
    return snapshot;
}

StreamResultHistory* StreamMobile::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<StreamResultHistory>(*this); });
}

FrameMobile* StreamMobile::FrameAdd() { return fImpl->frames.Add(*this); }

std::vector<FrameMobile*> StreamMobile::FrameGet() { return fImpl->frames.Get(); }

void StreamMobile::FrameDestroy(FrameMobile& frame) { fImpl->frames.Remove(frame); }

Roamling* StreamMobile::RoamlingGet() const { return fImpl->roamling; }

} // namespace API
