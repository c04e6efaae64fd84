/*
 * Mirrors one HTTP server of a port: settings, start, stop and status become commands for its
 * remote object. It also owns one session information object per client id, made on demand and
 * kept in a map, and the result getters go through that map. Sessions drop themselves through
 * SessionInfoDrop, which leads back to the same map. The methods that use the port, the map or the
 * storage flag need fImpl, so they must not be called after Finalize.
 */
#include "api/http/HTTPServer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/MadeOrDestroyed.h"
#include "api/core/EnumWire.h"
#include "api/core/RemoteSetting.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "communication/RangedValue.h"
#include "communication/commands/HTTPServer.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::HTTP;
namespace ServerCommands = Korbalux::Communication::HTTP::Server;

namespace {

constexpr Detail::EnumName<HTTPServerStatus> kServerStatusNames[] = {
    {HTTPServerStatus::Running, "Running"},
    {HTTPServerStatus::Stopped, "Stopped"},
    {HTTPServerStatus::Error, "Error"},
    {HTTPServerStatus::Unknown, "Unknown"},
};

// Unknown has no row because it exists only on this side; StatusGet supplies it when no row
// matches.
constexpr Detail::EnumWire<HTTPServerStatus, Wire::ServerStatus> kServerStatusWire[] = {
    {HTTPServerStatus::Running, Wire::ServerStatus::Running},
    {HTTPServerStatus::Stopped, Wire::ServerStatus::Stopped},
    {HTTPServerStatus::Error, Wire::ServerStatus::Error},
};

} // namespace

std::ostream& operator<<(std::ostream& out, HTTPServerStatus status)
{
    return Detail::WriteEnumName(out, kServerStatusNames, status);
}

struct HTTPServer::Impl {
    explicit Impl(BurstmillPort& port) : parentPort(port) {}

    // Held by reference, so the port must outlive this object; the port is also its owner.
    BurstmillPort& parentPort;
    bool sessionStorageEnabled = true;
    // By server-client id.
    std::map<std::string, ChildObject<HTTPSessionInfo>> sessionInfos;
};

// The remote object already exists when Impl is made, and a constructor that throws runs neither
// its destructor nor Finalize, so making Impl is tied to the Destroy command.
HTTPServer::HTTPServer(BurstmillPort& port)
    : AbstractObject(port, "HTTPServer"),
      Korbalux::RPC::ClientObject<HTTPServer>(port.getClient(), RemoteGet<ServerCommands::Create>(port)),
      fImpl(MadeOrDestroyed<ServerCommands::Destroy>(*this, [&] { return std::make_unique<Impl>(port); }))
{
}

HTTPServer::~HTTPServer() = default;

bool HTTPServer::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPServer::DescriptionAttributes() const
{
    // The static table serves every server object. Reading the client count, status or port row
    // sends a request each time.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPServer>(JoinedRows(
        std::vector<AttributeTable::Row<HTTPServer>>{
            {"NumberOfClients",
             [](const HTTPServer& self) { return static_cast<unsigned long>(self.ClientIdentifiersGet().size()); }},
            {"Status", &HTTPServer::StatusGet},
            {"LocalPort", &HTTPServer::PortGet},
        },
        SessionHistoryRows(), TcpOptionRows()));
    return table;
}

bool HTTPServer::Finalize()
{
    if (fImpl) {
        // Moved out first, so the member map no longer holds the sessions while they are torn
        // down. They go before the server's own Destroy is sent.
        std::map<std::string, ChildObject<HTTPSessionInfo>> sessions = std::move(fImpl->sessionInfos);
        sessions.clear();
    }
    fImpl.reset();
    getClient().send_no_return<ServerCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

HTTPSessionInfo* HTTPServer::HttpSessionInfoGet(const std::string& clientId)
{
    auto found = fImpl->sessionInfos.find(clientId);
    if (found == fImpl->sessionInfos.end()) {
        // Made before the map is touched: if creation throws, no empty entry is left behind and
        // the next call tries again.
        ChildObject<HTTPSessionInfo> made = MakeChildObject<HTTPSessionInfo>(*this, clientId);
        found = fImpl->sessionInfos.emplace(clientId, std::move(made)).first;
    }
    // The map keeps ownership; the pointer is valid until the id is dropped or the server is
    // finalised.
    return found->second.Get();
}

void HTTPServer::HttpSessionInfoDestroy(const std::string& clientId)
{
    const auto found = fImpl->sessionInfos.find(clientId);
    if (found == fImpl->sessionInfos.end()) {
        return;
    }
    // Out of the map before it goes.
    ChildObject<HTTPSessionInfo> dropped = std::move(found->second);
    fImpl->sessionInfos.erase(found);
}

AbstractObject& HTTPServer::NodeGet() { return *this; }

void HTTPServer::SessionInfoDrop(const HTTPSessionInfo& session)
{
    // ServerClientIdGet returns a copy, which lasts until the call ends, so the id stays valid
    // even though the session it came from is destroyed meanwhile.
    HttpSessionInfoDestroy(session.ServerClientIdGet());
}

HTTPResultSnapshot* HTTPServer::ResultGet(const std::string& clientId)
{
    return HttpSessionInfoGet(clientId)->ResultGet();
}

HTTPResultHistory* HTTPServer::ResultHistoryGet(const std::string& clientId)
{
    return HttpSessionInfoGet(clientId)->ResultHistoryGet();
}

BurstmillPort* HTTPServer::BurstmillPortGet() const { return &fImpl->parentPort; }

BurstmillServer* HTTPServer::BurstmillServerGet() const { return fImpl->parentPort.ServerGet(); }

void HTTPServer::PortSet(int port)
{
    const BurstmillServer* server = BurstmillServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    // Used only for its check. The upper bound is the largest 32-bit int, so in practice just the
    // lower one refuses: 0 fails here, while 70000 passes and is left to the server to judge.
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
    RemoteSet<ServerCommands::SetPort>(*this, port);
}

int HTTPServer::PortGet() const { return RemoteGet<ServerCommands::GetPort>(*this); }

void HTTPServer::Start() { getClient().send<ServerCommands::Start>(getRemoteId()); }

void HTTPServer::Stop() { getClient().send<ServerCommands::Stop>(getRemoteId()); }

HTTPServerStatus HTTPServer::StatusGet() const
{
    const auto wire = static_cast<Wire::ServerStatus>(RemoteGet<ServerCommands::GetStatus>(*this));
    // A code outside the three rows becomes Unknown instead of raising an error.
    return Detail::FindFromWire(kServerStatusWire, wire).value_or(HTTPServerStatus::Unknown);
}

std::vector<std::string> HTTPServer::ClientIdentifiersGet() const
{
    return RemoteGet<ServerCommands::GetClientIdentifiers>(*this);
}

bool HTTPServer::HasSession(const std::string& clientId) const
{
    // Fetched once into a local, since both iterators must come from the same list. This looks at
    // the clients the server reports, not at the session objects held here.
    const std::vector<std::string> identifiers = ClientIdentifiersGet();
    return std::find(identifiers.begin(), identifiers.end(), clientId) != identifiers.end();
}

void HTTPServer::SessionStorageEnable(bool enabled)
{
    SendThenKeep<ServerCommands::StoreSessions>(*this, fImpl->sessionStorageEnabled, enabled);
}

bool HTTPServer::SessionStorageIsEnabled() const { return fImpl->sessionStorageEnabled; }

} // namespace API
