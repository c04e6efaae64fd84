/*
 * Controls one capture on the server through the id its constructor obtains, with awaited commands
 * for filter, start and stop. What the client keeps sits in Impl: the last accepted filter, the
 * refresh limit and the result snapshot, made on demand. The snapshot reads the limit back from
 * here at each refresh. Finalize drops Impl, so the methods that use it must not be called
 * afterwards.
 */
#include "api/capture/CaptureRawPacket.h"

#include <string>

#include "api/capture/CaptureResultSnapshot.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "communication/commands/Capture.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Capture;

namespace {

Korbalux::RPC::RemoteId AddOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::Add>(port.getRemoteId());
}

} // namespace

struct CaptureRawPacket::Impl {
    std::string filter;
    long long refreshLimitBytes = CaptureResultSnapshot::DefaultRefreshLimitBytes;
    LazyChild<CaptureResultSnapshot> result;
};

CaptureRawPacket::CaptureRawPacket(BurstmillPort& port)
    : Capture(port, "CaptureRawPacket"),
      Korbalux::RPC::ClientObject<CaptureRawPacket>(port.getClient(), AddOnServer(port)),
      fImpl(std::make_unique<Impl>())
{
}

CaptureRawPacket::~CaptureRawPacket() = default;

bool CaptureRawPacket::Initialize() { return Rx::Initialize(); }

const AttributeTable& CaptureRawPacket::DescriptionAttributes() const
{
    static const AttributeTable table = Capture::DescriptionAttributes().With<CaptureRawPacket>({
        {"Filter", &CaptureRawPacket::FilterGet},
    });
    return table;
}

bool CaptureRawPacket::Finalize()
{
    // The snapshot's removal still addresses the capture by its id, so it has to come before the
    // destroy command.
    fImpl.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return Rx::Finalize();
}

void CaptureRawPacket::FilterSet(const std::string& filter)
{
    RemoteSet<Commands::SetFilter>(*this, filter);
    fImpl->filter = filter;
}

std::string CaptureRawPacket::FilterGet() const { return fImpl->filter; }

std::string CaptureRawPacket::FileNameRemoteGet() { return "Capture_" + getRemoteId().toString() + ".out"; }

void CaptureRawPacket::Start()
{
    getClient().send<Commands::Start>(getRemoteId());
    // Only a snapshot that exists is cleared; making one here would start a download.
    if (CaptureResultSnapshot* result = fImpl->result.TryGet()) {
        result->Clear();
    }
}

void CaptureRawPacket::Stop() { getClient().send<Commands::Stop>(getRemoteId()); }

CaptureResultSnapshot* CaptureRawPacket::ResultGet()
{
    CaptureResultSnapshot* result = fImpl->result.Get([this] { return MakeChildObject<CaptureResultSnapshot>(*this); });
    // Raised after the snapshot is stored, so the exception does not cost the caller the frames
    // already downloaded.
    result->RaiseFirstRefreshNotice();
    return result;
}

long long CaptureRawPacket::RefreshLimitGet() const { return fImpl->refreshLimitBytes; }

void CaptureRawPacket::RefreshLimitSet(long long limitBytes)
{
    // A refresh asks for frames only while the bytes taken are below the limit: 0 would never send
    // a request, while 1 still lets the first one through, whose reply is taken whole.
    if (limitBytes < 1) {
        throw PrivateExceptions::OutOfRange("refresh limit " + std::to_string(limitBytes) +
                                            " bytes, below the least of 1");
    }
    fImpl->refreshLimitBytes = limitBytes;
}

} // namespace API
