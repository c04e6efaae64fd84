/*
 * Drives one multi-session HTTP server on the traffic server through commands that carry the
 * remote id obtained at construction. Start, Stop and PortSet wait for the answer before they
 * change the local state in Impl, so a refused command leaves the old status or port in place. The
 * getters here answer from that state, and a request goes out only for a port that is not known
 * yet.
 */
#include "api/http/HTTPMultiServer.h"

#include <optional>
#include <stdexcept>

#include "api/core/EnumNames.h"
#include "api/core/MadeOrDestroyed.h"
#include "api/core/RemoteSetting.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "communication/RangedValue.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/Client.h"

namespace API {

namespace MultiServerCommands = Korbalux::Communication::HTTP::MultiServer;

namespace {

constexpr Detail::EnumName<HTTPMultiServerStatus> kMultiServerStatusNames[] = {
    {HTTPMultiServerStatus::Stopped, "Stopped"},
    {HTTPMultiServerStatus::Started, "Started"},
};

} // namespace

std::ostream& operator<<(std::ostream& out, HTTPMultiServerStatus status)
{
    return Detail::WriteEnumName(out, kMultiServerStatusNames, status);
}

struct HTTPMultiServer::Impl {
    explicit Impl(BurstmillPort& port) : parentPort(port) {}

    BurstmillPort& parentPort;
    HTTPMultiServerStatus status = HTTPMultiServerStatus::Stopped;
    // Empty until PortSet succeeds or PortGet fetches the port; both fill this one field.
    std::optional<int> listenPort;
};

// Create runs while the ClientObject base is built, so the remote id exists before fImpl is made.
// MadeOrDestroyed covers a failure at that last step, when the server object exists but this
// destructor would not run.
HTTPMultiServer::HTTPMultiServer(BurstmillPort& port)
    : AbstractObject(port, "HTTPMultiServer"),
      Korbalux::RPC::ClientObject<HTTPMultiServer>(port.getClient(), RemoteGet<MultiServerCommands::Create>(port)),
      fImpl(MadeOrDestroyed<MultiServerCommands::Destroy>(*this, [&] { return std::make_unique<Impl>(port); }))
{
}

HTTPMultiServer::~HTTPMultiServer() = default;

bool HTTPMultiServer::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPMultiServer::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPMultiServer>({
        {"Status", &HTTPMultiServer::StatusGet},
        {"Port", &HTTPMultiServer::PortGet},
    });
    return table;
}

bool HTTPMultiServer::Finalize()
{
    // Sent before the base class finalizes, while the remote id is still this object's to use.
    getClient().send_no_return<MultiServerCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

BurstmillPort* HTTPMultiServer::BurstmillPortGet() const { return &fImpl->parentPort; }

BurstmillServer* HTTPMultiServer::BurstmillServerGet() const { return fImpl->parentPort.ServerGet(); }

void HTTPMultiServer::Start()
{
    getClient().send<MultiServerCommands::Start>(getRemoteId());
    // Reached only when send returned; if it throws, the status stays as it was.
    fImpl->status = HTTPMultiServerStatus::Started;
}

void HTTPMultiServer::Stop()
{
    getClient().send<MultiServerCommands::Stop>(getRemoteId());
    fImpl->status = HTTPMultiServerStatus::Stopped;
}

HTTPMultiServerStatus HTTPMultiServer::StatusGet() const { return fImpl->status; }

void HTTPMultiServer::PortSet(int port)
{
    const BurstmillServer* server = BurstmillServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    // Ports 0 and -5 are refused here; 70000 passes, since the upper bound is the largest int, and
    // is left to the server to judge.
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
    SendThenKeep<MultiServerCommands::SetPort>(*this, fImpl->listenPort, port);
}

int HTTPMultiServer::PortGet() const
{
    return Detail::FetchOnce<MultiServerCommands::GetPort>(fImpl->listenPort, *this);
}

} // namespace API
