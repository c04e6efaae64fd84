#pragma once

// What a traffic server says of itself, as BurstmillServer.ServiceInfoGet
// returns it: how the connection reached it (host as given, address, TCP port)
// and its service type, series, version, machine id and service id.
//
// The five service values are each asked of the server on first use and then
// kept (ServiceInfo).
//
// Servers that do not list the newer commands still get answers: type and series
// come from "Server.GetType" ("<type> <series>"), the machine id is the
// connection address and the service id "<type>:<address>".
//
// Owned by its server connection, which creates it right after connecting and
// releases it after its physical interfaces, before it closes its client.
// Nothing may be called after Finalize().
//
// Threads: the API thread only; each request blocks until the server answers.

#include <memory>
#include <string>
#include <vector>

#include "api/core/Proxy.h"
#include "api/core/ServiceInfo.h"

namespace Korbalux::RPC {
class Client;
}

namespace API {

class BurstmillServerServiceInfo : public ServiceInfo, public proxy::Proxiable<BurstmillServerServiceInfo> {
public:
    // `server` is the connection object (tree parent) and `client` its RPC
    // client; both outlive this object. Looks the host up once (blocking, IPv4);
    // an unknown host leaves the address text equal to the host. Sends nothing.
    BurstmillServerServiceInfo(AbstractObject& server, Korbalux::RPC::Client& client, std::string host, int port);
    ~BurstmillServerServiceInfo() override;

    // Sends nothing.
    bool Initialize() override;
    // Adds "Management.IPAddress", "Connection.Host", "Connection.IPAddress" and
    // "Connection.PortNumber" to the base's attributes.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;

    // The host text the connection was made with; sends nothing.
    std::string ConnectionHostGet() const;
    // The host's IPv4 address text, looked up once when the object was made
    // (the host itself when it does not resolve); sends nothing.
    std::string ConnectionIPAddressGet() const;
    // The TCP port the connection was made with; sends nothing.
    int ConnectionPortNumberGet() const;
    // One element, the connection address; sends nothing.
    std::vector<std::string> ManagementIPAddressGet() const;

    Korbalux::RPC::Client& getClient() const;

protected:
    std::string TypeGetImpl() const override;
    std::string SeriesGetImpl() const override;
    std::string VersionGetImpl() const override;
    std::string MachineIDGetImpl() const override;
    std::string ServiceIDGetImpl() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
