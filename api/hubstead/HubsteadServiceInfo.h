#pragma once

// What a Hubstead server says of itself, as Hubstead.ServiceInfoGet returns it:
// how the connection reached it (host as given, address, TCP port), its
// management addresses, and its service type, series, version, machine id and
// service id.
//
// The management addresses are asked on every call, the five service values on
// first use and then kept (ServiceInfo).
//
// Servers without "HSDaemon.GetSeries" answer "HSDaemon.GetType" with
// "<series> <type>": the type is then what follows the first word, and the
// series "1000". Without "HSDaemon.GetServiceID" the service id is
// "<type>:<connection address>".
//
// Owned by its Hubstead connection. Threads: the API thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/Proxy.h"
#include "api/core/ServiceInfo.h"

namespace Korbalux::RPC {
class Client;
}

namespace API {

class HubsteadServiceInfo : public ServiceInfo, public proxy::Proxiable<HubsteadServiceInfo> {
public:
    // `hubstead` is the connection object (tree parent), `client` its RPC
    // client; both outlive this object. Looks the host up once; sends nothing.
    HubsteadServiceInfo(AbstractObject& hubstead, Korbalux::RPC::Client& client, std::string host, int port);
    ~HubsteadServiceInfo() override;

    bool Initialize() override;
    // Adds "Management.IPAddress", "Connection.Host", "Connection.IPAddress"
    // and "Connection.PortNumber" to the base's attributes.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;

    // The host text the connection was made with; no request.
    std::string ConnectionHostGet() const;
    // Its IPv4 address text (the host when it does not resolve); no request.
    std::string ConnectionIPAddressGet() const;
    // The TCP port the connection was made with; no request.
    int ConnectionPortNumberGet() const;
    // The server's management addresses, in its order; one request per call.
    std::vector<std::string> ManagementIPAddressGet() const;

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
