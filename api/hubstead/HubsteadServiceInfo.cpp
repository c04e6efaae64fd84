/*
 * Serves a server's self-description from two sources: the host, address and port fixed in Impl at
 * construction, and requests sent through the RPC client. The *GetImpl methods fetch the service
 * values. Before relying on a newer command, they test whether the server lists it and otherwise
 * build a substitute, so type, series and service id depend on each other's fallback rules. All
 * getters read fImpl unchecked, so none of them may run after Finalize.
 */
#include "api/hubstead/HubsteadServiceInfo.h"

#include <stdexcept>
#include <utility>

#include "common/Logger.h"
#include "communication/commands/HSDaemon.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::HSDaemon;

struct HubsteadServiceInfo::Impl {
    Korbalux::RPC::Client& client;
    std::string host;
    int port;
    std::string address;

    bool has(const std::string& command) const { return client.hasCommandImpl(command); }
};

namespace {

void Warn(const std::string& text)
{
    namespace Log = Korbalux::Logging;
    // The level is tested first, so with warnings off no helper is built and nothing is escaped.
    if (Log::Detail::IsAllowed(Log::WARNING)) {
        Log::Detail::LogHelper helper(Log::WARNING);
        helper.ss() << Log::EscapeForLog(text);
    }
}

} // namespace

HubsteadServiceInfo::HubsteadServiceInfo(AbstractObject& hubstead, Korbalux::RPC::Client& client, std::string host,
                                         int port)
    : ServiceInfo(hubstead, "HubsteadServiceInfo")
{
    // Resolved in its own statement before `host` is moved into Impl; resolving after the move
    // would look up an unspecified string.
    std::string address = ResolveHostname(host);
    fImpl.reset(new Impl{client, std::move(host), port, std::move(address)});
}

HubsteadServiceInfo::~HubsteadServiceInfo() = default;

bool HubsteadServiceInfo::Initialize() { return ServiceInfo::Initialize(); }

const AttributeTable& HubsteadServiceInfo::DescriptionAttributes() const
{
    static const AttributeTable table = ServiceInfo::DescriptionAttributes().With<HubsteadServiceInfo>({
        {"Management.IPAddress", &HubsteadServiceInfo::ManagementIPAddressGet},
        {"Connection.Host", &HubsteadServiceInfo::ConnectionHostGet},
        {"Connection.IPAddress", &HubsteadServiceInfo::ConnectionIPAddressGet},
        {"Connection.PortNumber", &HubsteadServiceInfo::ConnectionPortNumberGet},
    });
    return table;
}

bool HubsteadServiceInfo::Finalize()
{
    fImpl.reset();
    return ServiceInfo::Finalize();
}

std::string HubsteadServiceInfo::ConnectionHostGet() const { return fImpl->host; }

std::string HubsteadServiceInfo::ConnectionIPAddressGet() const { return fImpl->address; }

int HubsteadServiceInfo::ConnectionPortNumberGet() const { return fImpl->port; }

std::vector<std::string> HubsteadServiceInfo::ManagementIPAddressGet() const
{
    return fImpl->client.send<Wire::GetManagementIPAddresses>();
}

std::string HubsteadServiceInfo::TypeGetImpl() const
{
    const std::string text = fImpl->client.send<Wire::GetType>();
    // The presence of GetSeries, not the look of the text, decides whether the type is already
    // bare.
    if (fImpl->has(Korbalux::Communication::GetTypeName<Wire::GetSeries>())) {
        return text;
    }
    // Older servers: "<series> <type>".
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        Warn("Unable to parse Server type and series '" + text + "'");
        return text;
    }
    // The search starts at the first blank, so several blanks count as one separator: "1000  Foo"
    // has its blank at 4, the type at 6, and gives "Foo". "1000 " has nothing after the blank and
    // comes back whole, with a warning.
    const std::size_t type = text.find_first_not_of(' ', blank);
    if (type == std::string::npos) {
        Warn("Hubstead type unavailable in type string '" + text + "'");
        return text;
    }
    return text.substr(type);
}

std::string HubsteadServiceInfo::SeriesGetImpl() const
{
    if (!fImpl->has(Korbalux::Communication::GetTypeName<Wire::GetSeries>())) {
        return "1000";
    }
    return fImpl->client.send<Wire::GetSeries>();
}

std::string HubsteadServiceInfo::VersionGetImpl() const { return fImpl->client.send<Wire::GetVersion>(); }

std::string HubsteadServiceInfo::MachineIDGetImpl() const { return fImpl->client.send<Wire::GetMachineId>(); }

std::string HubsteadServiceInfo::ServiceIDGetImpl() const
{
    if (!fImpl->has(Korbalux::Communication::GetTypeName<Wire::GetServiceID>())) {
        // Goes through TypeGet rather than TypeGetImpl, so a type already kept is reused and the
        // old combined text is stripped of its series first.
        return TypeGet() + ":" + fImpl->address;
    }
    return fImpl->client.send<Wire::GetServiceID>();
}

} // namespace API
