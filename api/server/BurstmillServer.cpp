#include "api/server/BurstmillServer.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/capture/PacketDump.h"
#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/core/RemoteIdKind.h"
#include "api/core/Schedule.h"
#include "api/port/BurstmillPort.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/BurstmillServerServiceInfo.h"
#include "api/server/InterfaceDiscovery.h"
#include "api/server/PhysicalInterface.h"
#include "api/server/ConnectionSettings.h"
#include "api/server/ServerErrorTranslation.h"
#include "api/server/User.h"
#include "common/Logger.h"
#include "communication/commands/HSDaemon.h"
#include "communication/commands/Server.h"
#include "rpc/CommandName.h"
#include "rpc/RemoteId.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::Server;

// The time limit covers the whole set-up, not only the connect and the command
// list: the connection is closed when it runs out before Initialize is through.
std::unique_ptr<Korbalux::RPC::Client> Connect(const std::string& host, int port, long long timeoutNs)
{
    auto client = std::make_unique<Korbalux::RPC::Client>(host, CheckedConnectionPort(port, "Server"),
                                                          ConnectionTimeLimitSeconds(timeoutNs));
    client->closeAt(client->setUpDeadline());
    return client;
}

void LogTrace(const char* what, const void* object)
{
    namespace Log = Korbalux::Logging;
    if (Log::Detail::IsAllowed(Log::TRACE)) {
        Log::Detail::LogHelper helper(Log::TRACE);
        helper.ss() << what << object;
    }
}

} // namespace

// Members go in reverse order: the children first (they still send their destroy
// commands), then the client, then the translation its requests may still hold.
struct BurstmillServer::Impl {
    Impl(BurstmillServer& owner, const std::string& hostText, int port, long long timeoutNs)
        : server(owner),
          host(hostText),
          port(port),
          translation(std::make_shared<const ServerErrorTranslation>(hostText)),
          client(Connect(hostText, port, timeoutNs)),
          discovery(owner, *client),
          users(owner, *client),
          serviceInfo(new BurstmillServerServiceInfo(owner, *client, hostText, port))
    {
        serviceInfo.Get()->Initialize();
    }

    BurstmillServer& server;
    const std::string host;
    const int port;
    const std::shared_ptr<const ServerErrorTranslation> translation;
    std::unique_ptr<Korbalux::RPC::Client> client;
    InterfaceDiscovery discovery;
    UserList users;
    ChildObject<BurstmillServerServiceInfo> serviceInfo;
};

BurstmillServer::BurstmillServer(Burstmill& root, const std::string& host, int port, long long timeoutNs)
    : AbstractObject(root, "BurstmillServer")
{
    CheckedConnectionHost(host, "Server");
    CheckedConnectionPort(port, "Server");
    fImpl = std::make_unique<Impl>(*this, host, port, timeoutNs);
    LogTrace("Created BurstmillServer ", this);
}

BurstmillServer::~BurstmillServer()
{
    LogTrace("Destroyed BurstmillServer ", this);
    fImpl.reset();
}

bool BurstmillServer::Initialize()
{
    const bool initialized = AbstractObject::Initialize();
    // Installed before the first request of our own, so that a failing discovery
    // already reaches ServerAdd's caller as an API exception.
    fImpl->client->setExceptionMapper(ServerErrorTranslation::MakeMapper(fImpl->translation));
    RefuseOtherServers();
    Update();
    // Set up: from here on a request waits as long as its server takes.
    fImpl->client->cancelClose();
    return initialized;
}

void BurstmillServer::RefuseOtherServers() const
{
    using Korbalux::Communication::GetTypeName;
    if (fImpl->client->hasCommandImpl(GetTypeName<Wire::GetInterfaces>())) {
        return;
    }
    // A Hubstead speaks the same protocol, but knows no traffic command: told
    // as the reverse mistake is (HubsteadAdd on a traffic server).
    const std::string peer = fImpl->host + ":" + std::to_string(fImpl->port);
    const bool hubstead =
        fImpl->client->hasCommandImpl(GetTypeName<Korbalux::Communication::HSDaemon::GetCurrentTimestamp>());
    BurstmillServerUnreachable error(hubstead ? peer + " is a Hubstead server, not a traffic server"
                                              : peer + " is not a traffic server: it does not list \"" +
                                                    GetTypeName<Wire::GetInterfaces>() + "\"");
    error.setServer(fImpl->host);
    throw error;
}

const AttributeTable& BurstmillServer::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<BurstmillServer>({
        {"Timestamp", [](const BurstmillServer& self) { return self.TimestampGet(); }},
    });
    return table;
}

bool BurstmillServer::Finalize()
{
    if (fImpl) {
        // The whole removal, the close included, waits while this server
        // answers and says what it may have left when it stops, also where
        // nothing in it awaits a reply.
        const Korbalux::RPC::Client& client = *fImpl->client;
        Detail::BoundRemovalWaits(client.timeLimit(), client.peer(), client.silence());
        // The translation stays installed: errors of the teardown's own requests
        // (and of tunnel or download threads still finishing) stay API errors.
        fImpl->users.Clear();
        fImpl->discovery.Clear();
        fImpl->serviceInfo = ChildObject<BurstmillServerServiceInfo>();
        fImpl.reset();
    }
    return AbstractObject::Finalize();
}

Korbalux::RPC::Client& BurstmillServer::getClient() const
{
    if (!fImpl) {
        throw std::runtime_error("BurstmillServer: connection already closed.");
    }
    return *fImpl->client;
}

void BurstmillServer::HandleError(const Korbalux::RPC::Exception& error) const
{
    if (!fImpl) {
        // A closed connection still reports in API terms, with the host it had.
        ServerErrorTranslation(std::string(LocalServerName)).Rethrow(error);
    }
    fImpl->translation->Rethrow(error);
}

const std::string& BurstmillServer::HostGet() const { return fImpl->host; }

BurstmillServerServiceInfo* BurstmillServer::ServiceInfoGet() { return fImpl->serviceInfo.Get(); }

long long BurstmillServer::TimestampGet() const { return getClient().send<Wire::GetCurrentTimestamp>(); }

namespace {

template <typename Cmd>
void SendPorts(const BurstmillServer& server, const std::vector<BurstmillPort*>& ports)
{
    std::vector<Korbalux::RPC::RemoteId> ids;
    ids.reserve(ports.size());
    for (BurstmillPort* port : ports) {
        if (port == nullptr) {
            throw PrivateExceptions::NullPointerException("BurstmillPort");
        }
        // Ids are issued per server: another server's id would name some other
        // port here, or none.
        if (Detail::BurstmillServerAbove(*port) != static_cast<const AbstractBurstmillServer*>(&server)) {
            throw ConfigError("Port does not belong to the server " + server.HostGet());
        }
        ids.push_back(port->getRemoteId());
    }
    const std::string name = Korbalux::Communication::GetTypeName<Cmd>();
    Detail::RequireOneIdKind(ids, name);
    server.getClient().send<Cmd>(std::move(ids));
}

} // namespace

void BurstmillServer::PortsStart(const std::vector<BurstmillPort*>& ports)
{
    SendPorts<Wire::StartPorts>(*this, ports);
}

void BurstmillServer::PortsStop(const std::vector<BurstmillPort*>& ports) { SendPorts<Wire::StopPorts>(*this, ports); }

void BurstmillServer::PortsStartAll() { PortsStart(PortGet()); }

void BurstmillServer::PortsStopAll() { PortsStop(PortGet()); }

std::vector<BurstmillPort*> BurstmillServer::PortGet() { return GetChildrenByType<BurstmillPort>(); }

void BurstmillServer::SchedulesStart(const std::vector<Schedule*>& schedules)
{
    for (Schedule* schedule : schedules) {
        schedule->Start();
    }
}

void BurstmillServer::SchedulesStop(const std::vector<Schedule*>& schedules)
{
    for (Schedule* schedule : schedules) {
        schedule->Stop();
    }
}

void BurstmillServer::ResultsRefreshAll()
{
    Burstmill* root = dynamic_cast<Burstmill*>(ParentGet());
    if (root == nullptr) {
        throw TechnicalError("BurstmillServer without root object");
    }
    root->ResultsRefresh(GetChildrenByType<AbstractRefreshableResult>());
}

void BurstmillServer::Update() { fImpl->discovery.Update(); }

std::vector<PhysicalInterface*> BurstmillServer::PhysicalInterfacesGet()
{
    return fImpl->discovery.PhysicalInterfacesGet();
}

std::vector<PhysicalInterface*> BurstmillServer::PhysicalInterfacesGetByType(PhysicalInterfaceType type)
{
    return fImpl->discovery.PhysicalInterfacesGetByType(type);
}

std::vector<std::string> BurstmillServer::InterfaceNamesGet() { return fImpl->discovery.InterfaceNamesGet(); }

BurstmillInterface* BurstmillServer::InterfaceGetByName(const std::string& name)
{
    return fImpl->discovery.InterfaceGetByName(name);
}

std::vector<User*> BurstmillServer::UsersGet() { return fImpl->users.UsersGet(); }

BurstmillPort* BurstmillServer::PortCreate(BurstmillInterface& interface) { return interface.PortCreate(); }

BurstmillPort* BurstmillServer::PortCreate(const std::string& interfaceName)
{
    return PortCreate(*InterfaceGetByName(interfaceName));
}

BurstmillPort* BurstmillServer::PortCreate(PhysicalInterface& physicalInterface, int index)
{
    std::string name = physicalInterface.NameGet();
    if (physicalInterface.TypeGet() == PhysicalInterfaceType::Trunk) {
        name += "-" + std::to_string(index);
    }
    return PortCreate(name);
}

void BurstmillServer::PortDestroy(BurstmillPort& port) { port.GetBurstmillInterface().PortDestroy(&port); }

PacketDump* BurstmillServer::PacketDumpCreate(BurstmillInterface& interface) { return interface.PacketDumpCreate(); }

PacketDump* BurstmillServer::PacketDumpCreate(const std::string& interfaceName)
{
    return PacketDumpCreate(*InterfaceGetByName(interfaceName));
}

void BurstmillServer::PacketDumpDestroy(PacketDump& dump) { dump.GetBurstmillInterface()->PacketDumpDestroy(&dump); }

} // namespace API
