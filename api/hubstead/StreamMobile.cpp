/*
 * Mirrors one server-side stream: settings are answered from a local copy, and frames and results
 * hang off it as child objects. Construction sends the create request, and later commands carry
 * the resulting remote id. Setters go through SendThenKeep, so the copy follows only accepted
 * values, while the two ports and the destination address start unknown and are fetched by their
 * getters. Finalize gives up the whole state, so no method that reads it may run afterwards.
 */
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
    // Zero can stand for an unknown port because the setters reject values below 1; the same holds
    // for sourcePort.
    int destinationPort = 0;
    int sourcePort = 0;
    ChildList<FrameMobile> frames;
    LazyChild<StreamResultHistory> history;
    // Replaced: dropped by a refresh, made by the next ResultGet.
    ChildObject<StreamResultSnapshot> snapshot;
};

// The bases are built before fImpl, so the awaited create request comes first; if it throws, no
// Impl has been made and ~StreamMobile does not run.
StreamMobile::StreamMobile(Roamling& roamling)
    : AbstractObject(roamling, "StreamMobile"),
      GroupSchedulableObject(GroupMemberKind::None),
      Korbalux::RPC::ClientObject<StreamMobile>(
          roamling.getClient(), roamling.getClient().send<MobileStreamCommands::Create>(roamling.getRemoteId())),
      fImpl(std::make_unique<Impl>(roamling))
{
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
StreamMobile::~StreamMobile() = default;

bool StreamMobile::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& StreamMobile::DescriptionAttributes() const
{
    // Built on the first call and shared by all streams: it holds getters, not values, so reading
    // an entry for an unknown port or address can send a request.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<StreamMobile>({
        {"Source Port", &StreamMobile::SourcePortGet},
        {"Destination Address", &StreamMobile::DestinationAddressGet},
        {"Destination Port", &StreamMobile::DestinationPortGet},
        {"NumberOfFrames", &StreamMobile::NumberOfFramesGet},
        {"InterPacketGap", [](const StreamMobile& self) { return Duration(self.InterFrameGapGet()); }},
        {"InitialTimeToWait", [](const StreamMobile& self) { return Duration(self.InitialTimeToWaitGet()); }},
    });
    return table;
}

bool StreamMobile::Finalize()
{
    // The children must go while the stream still exists on the server, so the state is destroyed
    // before the stream's own destroy command is sent. From the move on fImpl is null, and a
    // getter called then would dereference it.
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
    // `made` now holds the previous snapshot, if there was one, and drops it on return.
    std::swap(fImpl->snapshot, made);
}

long long StreamMobile::NumberOfFramesGet() const { return fImpl->numberOfFrames; }

void StreamMobile::NumberOfFramesSet(long long count)
{
    SendThenKeep<MobileStreamCommands::SetNumberOfFrames>(*this, fImpl->numberOfFrames, count);
}

long long StreamMobile::InterFrameGapGet() const { return fImpl->interFrameGapNs; }

void StreamMobile::InterFrameGapSet(long long gapNs)
{
    SendThenKeep<MobileStreamCommands::SetInterFrameGap>(*this, fImpl->interFrameGapNs, gapNs);
}

long long StreamMobile::InitialTimeToWaitGet() const { return fImpl->initialTimeToWaitNs; }

void StreamMobile::InitialTimeToWaitSet(long long waitNs)
{
    SendThenKeep<MobileStreamCommands::SetInitialTimeToWait>(*this, fImpl->initialTimeToWaitNs, waitNs);
}

int StreamMobile::TypeOfServiceGet() const { return fImpl->typeOfService; }

void StreamMobile::TypeOfServiceSet(int tos)
{
    SendThenKeep<MobileStreamCommands::SetTypeOfService>(*this, fImpl->typeOfService, tos);
}

void StreamMobile::SourcePortSet(int port)
{
    // The port check is an argument, so it runs before SendThenKeep is entered: port 0 throws with
    // nothing sent and the copy unchanged.
    SendThenKeep<MobileStreamCommands::SetLocalPort>(*this, fImpl->sourcePort, port,
                                                     Detail::CheckedDevicePort(port, "UDP source port"));
}

int StreamMobile::SourcePortGet() const
{
    // An earlier accepted SourcePortSet also fills the copy and spares this request. A reply of 0
    // would leave the port unknown, and the next call would ask again.
    if (fImpl->sourcePort == 0) {
        fImpl->sourcePort = getClient().send<MobileStreamCommands::GetLocalPort>(getRemoteId());
    }
    return fImpl->sourcePort;
}

void StreamMobile::DestinationPortSet(int port)
{
    SendThenKeep<MobileStreamCommands::SetRemotePort>(*this, fImpl->destinationPort, port,
                                                      Detail::CheckedDevicePort(port, "UDP destination port"));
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
    SendThenKeep<MobileStreamCommands::SetRemoteAddress>(*this, fImpl->destinationAddress, address);
}

std::string StreamMobile::DestinationAddressGet() const
{
    // Emptiness is the only mark of an unknown address, so an accepted empty address is asked for
    // again here.
    if (fImpl->destinationAddress.empty()) {
        fImpl->destinationAddress = getClient().send<MobileStreamCommands::GetRemoteAddress>(getRemoteId());
    }
    return fImpl->destinationAddress;
}

void StreamMobile::ResultClear()
{
    getClient().send<MobileStreamCommands::ClearCounters>(getRemoteId());
    // TryGet leaves a missing result missing, so clearing never creates one just to empty it.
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
    // The pointer is taken before the move empties `made`; the slot is filled only after creation
    // succeeded, so a failure leaves it empty for the next call to retry.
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

AbstractObject& StreamMobile::NodeGet() { return *this; }

// Not a plain lookup: the first call may create the history.
const SampledHistory* StreamMobile::SampledHistoryGet() { return ResultHistoryGet(); }

} // namespace API
