/*
 * Reports what a server is (type, series, version, ids) and how it was reached. Type, series and
 * the two ids come from dedicated commands where the server lists them, and are otherwise derived
 * from an older combined reply or the resolved address. Type and series are fetched together on
 * first need and kept in fImpl, which lasts until Finalize.
 */
#include "api/server/BurstmillServerServiceInfo.h"

#include <string>
#include <tuple>
#include <utility>

#include "common/Logger.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace ServiceCommands = Korbalux::Communication::Server;

// Looks the command's wire name up in the list the client read while connecting, so the check
// itself sends nothing.
template <typename Cmd>
bool Announced(const Korbalux::RPC::Client& client)
{
    return client.hasCommandImpl(Korbalux::Communication::GetTypeName<Cmd>());
}

// Adds the closing quote itself, so the prefix must end with the opening one. The text comes from
// the server and is escaped before it reaches the log.
void Warn(const char* prefix, const std::string& text)
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
        helper.ss() << prefix << Korbalux::Logging::EscapeForLog(text) << "'";
    }
}

} // namespace

struct BurstmillServerServiceInfo::Impl {
    // Owned by BurstmillServer, which drops this object before it closes the client.
    Korbalux::RPC::Client& client;
    std::string host;
    int port;
    std::string ipAddress;
    // Empty until fetched; both are filled by one fetch.
    mutable std::string type;
    // Mutable so that the const getters can fill them on first use.
    mutable std::string series;

    void InitializeTypeAndSeries() const;
    void InitializeTypeAndSeriesCompat() const;
};

void BurstmillServerServiceInfo::Impl::InitializeTypeAndSeries() const
{
    // Both commands are required; a server listing just one of them is asked for the combined text
    // instead.
    if (Announced<ServiceCommands::GetServiceType>(client) && Announced<ServiceCommands::GetSeries>(client)) {
        type = client.send<ServiceCommands::GetServiceType>();
        series = client.send<ServiceCommands::GetSeries>();
    } else {
        InitializeTypeAndSeriesCompat();
    }
}

void BurstmillServerServiceInfo::Impl::InitializeTypeAndSeriesCompat() const
{
    // "Alpha  Beta 2" has its first blank at 5 and the next other character at 7, giving type
    // "Alpha" and series "Beta 2".
    const std::string text = client.send<ServiceCommands::GetType>();
    const std::string::size_type blank = text.find(' ');
    if (blank == std::string::npos) {
        Warn("Unable to parse Server type and series '", text);
        type = text;
        series = text;
        return;
    }
    type = text.substr(0, blank);
    const std::string::size_type seriesStart = text.find_first_not_of(' ', blank);
    if (seriesStart == std::string::npos) {
        Warn("Server series unavailable in type string '", text);
        // Not left empty, since SeriesGetImpl would take that as not yet fetched and ask again.
        series = "UNKNOWN";
        return;
    }
    series = text.substr(seriesStart);
}

BurstmillServerServiceInfo::BurstmillServerServiceInfo(AbstractObject& server, Korbalux::RPC::Client& client,
                                                       std::string host, int port)
    : ServiceInfo(server, "BurstmillServerServiceInfo")
{
    // Resolved before the next line moves `host` away, and kept, so later address queries need no
    // lookup.
    std::string ipAddress = ResolveHostname(host);
    fImpl = std::make_unique<Impl>(Impl{client, std::move(host), port, std::move(ipAddress), {}, {}});
}

BurstmillServerServiceInfo::~BurstmillServerServiceInfo() = default;

bool BurstmillServerServiceInfo::Initialize() { return ServiceInfo::Initialize(); }

const AttributeTable& BurstmillServerServiceInfo::DescriptionAttributes() const
{
    // These four values come from the stored connection data and send no request.
    static const AttributeTable table = ServiceInfo::DescriptionAttributes().With<BurstmillServerServiceInfo>({
        {"Management.IPAddress", [](const BurstmillServerServiceInfo& self) { return self.ManagementIPAddressGet(); }},
        {"Connection.Host", [](const BurstmillServerServiceInfo& self) { return self.ConnectionHostGet(); }},
        {"Connection.IPAddress", [](const BurstmillServerServiceInfo& self) { return self.ConnectionIPAddressGet(); }},
        {"Connection.PortNumber",
         [](const BurstmillServerServiceInfo& self) { return self.ConnectionPortNumberGet(); }},
    });
    return table;
}

bool BurstmillServerServiceInfo::Finalize()
{
    fImpl.reset();
    return ServiceInfo::Finalize();
}

std::string BurstmillServerServiceInfo::ConnectionHostGet() const { return fImpl->host; }

std::string BurstmillServerServiceInfo::ConnectionIPAddressGet() const { return fImpl->ipAddress; }

int BurstmillServerServiceInfo::ConnectionPortNumberGet() const { return fImpl->port; }

std::vector<std::string> BurstmillServerServiceInfo::ManagementIPAddressGet() const
{
    // The address used for the connection is reported as the sole management address.
    return {ConnectionIPAddressGet()};
}

Korbalux::RPC::Client& BurstmillServerServiceInfo::getClient() const { return fImpl->client; }

std::string BurstmillServerServiceInfo::TypeGetImpl() const
{
    // This fetch fills the series too, so a following SeriesGetImpl normally finds it ready.
    if (fImpl->type.empty()) {
        fImpl->InitializeTypeAndSeries();
    }
    return fImpl->type;
}

std::string BurstmillServerServiceInfo::SeriesGetImpl() const
{
    if (fImpl->series.empty()) {
        fImpl->InitializeTypeAndSeries();
    }
    return fImpl->series;
}

std::string BurstmillServerServiceInfo::VersionGetImpl() const
{
    return fImpl->client.send<ServiceCommands::GetVersion>();
}

std::string BurstmillServerServiceInfo::MachineIDGetImpl() const
{
    if (Announced<ServiceCommands::GetMachineId>(fImpl->client)) {
        return fImpl->client.send<ServiceCommands::GetMachineId>();
    }
    // Servers reached at the same address share this fallback id.
    return fImpl->ipAddress;
}

std::string BurstmillServerServiceInfo::ServiceIDGetImpl() const
{
    if (Announced<ServiceCommands::GetServiceID>(fImpl->client)) {
        return fImpl->client.send<ServiceCommands::GetServiceID>();
    }
    // Type "Alpha" gives "Alpha:" followed by the address. The port is not included, so it does
    // not tell apart two servers of one type on the same address.
    return TypeGet() + ":" + fImpl->ipAddress;
}

} // namespace API
