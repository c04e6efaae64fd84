// The DHCPv4 clients of the ports' IPv4 protocols and their session
// informations, against the DHCPv4 server of each segment (sim/dhcp/).
//
// A bound client configures its host as the acknowledgement says: address,
// netmask and gateway, which the IPv4 commands then report and ARP answers
// for. Releasing (or losing the binding to a new exchange) takes back what is
// still as the lease set it; an address set by hand since stays.

#include <cstdint>
#include <map>
#include <string>

#include "common/IPv4Address.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpClientCommands.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
namespace V4Wire = wire::DHCPv4;

constexpr const char* kNoAddress = "0.0.0.0";
// The standard's cap on the doubling discover and request timeouts.
constexpr long long kMaxTimeoutNs = 64 * kSecondNs;

std::map<long long, std::string> OptionsOf(const DHCPv4ServerSettings& settings)
{
    const long long leaseSeconds = settings.leaseNs / kSecondNs;
    return {
        {1, settings.netmask},
        {3, settings.router},
        {6, settings.dnsServer},
        {15, settings.domainName},
        {51, std::to_string(leaseSeconds)},
        {54, settings.serverAddress},
        {58, std::to_string(leaseSeconds / 2)},
        {59, std::to_string(leaseSeconds * 7 / 8)},
    };
}

// What a session information reads: its client, brought up to date.
DHCPv4ClientObject& SessionClient(CommandContext& context, const DHCPv4SessionInfoObject& session)
{
    return DhcpClientAt<DHCPv4ClientObject>(context, session.client);
}

// The simulator's side of the family, for the DHCP client template.
struct DHCPv4Family {
    using Client = DHCPv4ClientObject;
    using Protocol = IPv4ProtocolObject;
    static constexpr auto kPool = &DhcpNetwork::v4Pool;
    static constexpr std::string_view kExchange[] = {"Discover", "Offer", "Request", "Ack"};

    static StageLimits FirstStage(const Client& client)
    {
        return {client.discoverTimeoutNs, kMaxTimeoutNs, client.discoverRetries, 0};
    }

    static void Start(DhcpNetwork& network, Client& client, Protocol&)
    {
        client.transactionId = network.nextTransactionId();
    }

    // The host takes address, netmask and gateway from the acknowledgement.
    static void Bind(DhcpNetwork& network, Client& client, Protocol& protocol, DhcpBinding& binding)
    {
        const DHCPv4ServerSettings& settings = network.settings().v4;
        binding.durationNs = settings.leaseNs;
        binding.renewAfterNs = settings.leaseNs;
        client.options = OptionsOf(settings);
        protocol.ip = network.v4Address(binding.position);
        protocol.netmask = IPv4Address::FromString(settings.netmask);
        protocol.gateway = IPv4Address::FromString(settings.router);
    }

    // Only what is still as the lease set it: an address set by hand since stays.
    static void Unbind(DhcpNetwork& network, Client& client, Protocol& protocol, std::size_t position)
    {
        client.options.clear();
        if (protocol.ip != network.v4Address(position)) {
            return;
        }
        const DHCPv4ServerSettings& settings = network.settings().v4;
        protocol.ip = IPv4Address();
        if (protocol.netmask == IPv4Address::FromString(settings.netmask)) {
            protocol.netmask = IPv4Address();
        }
        if (protocol.gateway == IPv4Address::FromString(settings.router)) {
            protocol.gateway = IPv4Address();
        }
    }
};

} // namespace

void RegisterDHCPv4Commands(CommandTable& table)
{
    using Client = DHCPv4ClientObject;
    RegisterDhcpClientCommands<DHCPv4Family>(table);

    table.addField<V4Wire::SetBroadcastFlag, V4Wire::GetBroadcastFlag, Client>(&Client::broadcastFlag);
    const auto notNegative = [](auto value) { RequireNotNegative(value); };
    table.addField<V4Wire::SetInitialDiscoverTimeout, V4Wire::GetInitialDiscoverTimeout, Client>(
        &Client::discoverTimeoutNs, notNegative);
    table.addField<V4Wire::SetMaximumDiscoverRetries, V4Wire::GetMaximumDiscoverRetries, Client>(
        &Client::discoverRetries, notNegative);
    table.addField<V4Wire::SetInitialRequestTimeout, V4Wire::GetInitialRequestTimeout, Client>(
        &Client::requestTimeoutNs, notNegative);
    table.addField<V4Wire::SetMaximumRequestRetries, V4Wire::GetMaximumRequestRetries, Client>(&Client::requestRetries,
                                                                                               notNegative);

    table.addOn<V4Wire::SessionInfo::GetTransactionID, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).transactionId;
        });
    // 0 while unbound.
    table.addOn<V4Wire::SessionInfo::GetLeaseTime, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            const auto& binding = SessionClient(context, session).state.binding;
            return binding ? binding->durationNs : 0LL;
        });
    // The addresses read "0.0.0.0" while unbound; there is no relay agent on
    // the simulated network.
    table.addOn<V4Wire::SessionInfo::GetSiAddr, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).state.binding
                       ? context.state.family<DhcpNetwork>().settings().v4.nextServer
                       : std::string(kNoAddress);
        });
    table.addOn<V4Wire::SessionInfo::GetGiAddr, DHCPv4SessionInfoObject>(
        [](CommandContext&, DHCPv4SessionInfoObject&) { return std::string(kNoAddress); });
    table.addOn<V4Wire::SessionInfo::GetDHCPServerAddr, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).state.binding
                       ? context.state.family<DhcpNetwork>().settings().v4.serverAddress
                       : std::string(kNoAddress);
        });
    table.addOn<V4Wire::SessionInfo::GetDHCPOptions, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).options;
        });
}

} // namespace sim
