#pragma once

// One connection to one traffic server, as Burstmill.ServerAdd makes it: a
// script finds the server's interfaces there (PhysicalInterfacesGet,
// InterfaceGetByName), creates its ports (PortCreate), lists who holds ports
// (UsersGet), and ends the connection with Burstmill.ServerRemove.
//
// The root object creates it in ServerAdd and owns it. It owns the RPC client
// through which every object below it talks to the server (getClient), the
// server's service information, its physical interfaces (with their traffic
// interfaces, ports and packet dumps) and the users last listed.
//
// Life: the constructor connects and reads the command list; Initialize
// installs the error translation (ServerErrorTranslation.h), refuses a peer
// that lists no traffic commands (a Hubstead: BurstmillServerUnreachable
// "<host>:<port> is a Hubstead server, not a traffic server"), discovers the
// interfaces ("Server.GetInterfaces"); the description attribute is "Timestamp";
// Finalize destroys the users, then the physical interfaces (their destroy
// requests still go out), then the service information, then closes the client.
// Server errors reach callers as API exceptions from the first request of
// Initialize until the client is gone, teardown included.
//
// After set-up every request waits on the calling thread with no time limit of
// its own; a lost connection ends the wait with BurstmillServerUnreachable,
// for the call on the wire as for every later one.
//
// Threads: the API thread only, except getClient() and HandleError(), which
// tunnel and download threads may call too.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "api/server/PhysicalInterfaceType.h"
#include "rpc/Client.h"
#include "rpc/Exception.h"

namespace API {

class Burstmill;
class BurstmillInterface;
class BurstmillPort;
class BurstmillServerServiceInfo;
class PacketDump;
class PhysicalInterface;
class Schedule;
class User;

class BurstmillServer : public AbstractObject,
                        public AbstractBurstmillServer,
                        public proxy::Proxiable<BurstmillServer> {
public:
    // Connects to `host` (a name or a numeric IPv4/IPv6 address) on `port`, then
    // reads the command list. `timeoutNs` (rounded down to whole seconds, but at
    // least one; 0 or less means 10 s) bounds the whole set-up, Initialize
    // included: when it runs out first, the connection is closed and the call
    // waiting fails with Client::ConnectionTimeout (BurstmillServerUnreachable
    // once the translation is installed). Throws API::ConfigError for a host
    // name holding a NUL character or a port outside 1..65535 before trying
    // anything, otherwise the client's connection errors unchanged
    // (rpc/Client.h); ServerAdd decides what the caller sees. Nothing of the
    // object remains when it throws.
    BurstmillServer(Burstmill& root, const std::string& host, int port, long long timeoutNs);
    ~BurstmillServer() override;

    bool Initialize() override;
    // Destroys the users, interfaces, ports and service information, then
    // closes the connection.
    bool Finalize() override;
    // Description attribute "Timestamp".
    const AttributeTable& DescriptionAttributes() const override;

    // Valid from construction until Finalize has closed the connection.
    Korbalux::RPC::Client& getClient() const override;

    // Translates `error` as a server reply would be and throws the result.
    [[noreturn]] void HandleError(const Korbalux::RPC::Exception& error) const;

    // The host text the connection was made with, unchanged.
    const std::string& HostGet() const;

    // The server's service information (type, version, ...; each value asked
    // once) and the connection's host and port; the same object on every
    // call; no request.
    BurstmillServerServiceInfo* ServiceInfoGet();

    // "Server.GetCurrentTimestamp": the server's clock, nanoseconds.
    long long TimestampGet() const;

    // Starts (stops) the ports together: one "Server.StartPorts"
    // ("Server.StopPorts") with the ports' ids in list order (duplicates
    // kept), also for an empty list, waiting for the server's answer. A port
    // of another connection throws ConfigError before anything is sent:
    // ids are only meaningful on the server that issued them.
    void PortsStart(const std::vector<BurstmillPort*>& ports);
    void PortsStop(const std::vector<BurstmillPort*>& ports);
    // Starts every port of this connection (PortGet()) with one
    // "Server.StartPorts", waiting for the server's answer.
    void PortsStartAll();
    // Stops every port of this connection (PortGet()) with one
    // "Server.StopPorts", waiting for the server's answer.
    void PortsStopAll();

    // Every port created through this connection: by traffic interface in
    // discovery order, in creation order within one. Sends nothing.
    std::vector<BurstmillPort*> PortGet();

    // Start() / Stop() of each schedule in list order, each awaited.
    void SchedulesStart(const std::vector<Schedule*>& schedules);
    void SchedulesStop(const std::vector<Schedule*>& schedules);

    // Batched refresh of every result object below this server.
    void ResultsRefreshAll();

    // Interface discovery: one "Server.GetInterfaces"; creates the physical
    // interfaces of new descriptions (named trunk-N, nontrunk-N, usb-N, counting
    // per kind and connection) and refreshes the known ones.
    void Update();
    // The server's physical interfaces in discovery order (a new list, not
    // owning); sends nothing.
    std::vector<PhysicalInterface*> PhysicalInterfacesGet();
    // The physical interfaces of that type, in discovery order; sends
    // nothing.
    std::vector<PhysicalInterface*> PhysicalInterfacesGetByType(PhysicalInterfaceType type);
    // The names of the server's traffic interfaces (those PortCreate takes),
    // in discovery order; sends nothing.
    std::vector<std::string> InterfaceNamesGet();
    // Exact, case-sensitive name. Throws PrivateExceptions::UnknownBurstmillInterface
    // when no traffic interface has it, TechnicalError when several do.
    BurstmillInterface* InterfaceGetByName(const std::string& name);

    // One "Server.GetUsers"; the users of the previous call are destroyed first.
    std::vector<User*> UsersGet();

    // Creates a port ("Port.Create") on the traffic interface; the interface owns it.
    BurstmillPort* PortCreate(BurstmillInterface& interface);
    BurstmillPort* PortCreate(const std::string& interfaceName);
    // On a trunk the traffic interface "<physical name>-<index>"; otherwise the
    // physical interface's only one (the index is ignored).
    BurstmillPort* PortCreate(PhysicalInterface& physicalInterface, int index);
    // Destroys the port through the interface that created it; a refused
    // destroy, or one the server did not answer within the connection's time
    // limit, is no failure but a warning (see BurstmillInterface.PortDestroy).
    void PortDestroy(BurstmillPort& port);

    // Creates a packet dump of the traffic interface; the interface owns it.
    PacketDump* PacketDumpCreate(BurstmillInterface& interface);
    PacketDump* PacketDumpCreate(const std::string& interfaceName);
    // Destroys the dump through the interface that created it.
    void PacketDumpDestroy(PacketDump& dump);

private:
    // BurstmillServerUnreachable for a peer that serves no traffic commands (a
    // Hubstead's port): said so, rather than as the first command it refuses.
    void RefuseOtherServers() const;

    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// Builds a wire value that checks its own range (for example a port number as
// Korbalux::Communication::RangedValue) and reports a rejected value through the
// server's translation, as if the server had refused it: a value below the
// range becomes API::PrivateExceptions::InvalidConfig. Nothing is sent.
template <typename T, typename... Args>
T try_instantiate(const BurstmillServer& server, Args&&... args)
{
    try {
        return T(std::forward<Args>(args)...);
    } catch (const Korbalux::RPC::Exception& error) {
        server.HandleError(error);
    }
}

} // namespace API
