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
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/PortObject.h"
#include "sim/dhcp/DhcpNetwork.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace Wire = wire::DHCPv4;
using Policy = DHCPv4ClientObject::Policy;

constexpr const char* kNoAddress = "0.0.0.0";
// The standard's cap on the doubling discover and request timeouts.
constexpr long long kMaxTimeoutNs = 64 * kSecondNs;

// The client brought up to date with the clock.
DHCPv4ClientObject& Client(CommandContext& context, const RemoteId& id)
{
    DHCPv4ClientObject& client = context.state.objects().get<DHCPv4ClientObject>(id);
    CatchUpRenewals(client.state, "Request", "Ack", context.state.clock().nowNs());
    return client;
}

Layer3Host<IPv4ProtocolObject> HostOf(CommandContext& context, const DHCPv4ClientObject& client)
{
    return FindLayer3Host<IPv4ProtocolObject>(context.state, client.protocol);
}

// Ends the binding: the lease is released, or left to run out at its end, and
// its settings come off the host.
void Unbind(CommandContext& context, DHCPv4ClientObject& client, bool releaseLease)
{
    if (!client.state.binding) {
        return;
    }
    const DhcpBinding binding = *client.state.binding;
    client.state.binding.reset();
    client.options.clear();
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
    if (LeasePool* pool = network.v4Pool(binding.segment)) {
        if (releaseLease) {
            pool->release(binding.position);
        } else {
            // Kept for this client until the lease's end, not for ever: the
            // port's MAC may change before the next exchange.
            pool->abandon(binding.position, binding.endNs());
        }
    }
    IPv4ProtocolObject& protocol = HostOf(context, client).protocol;
    if (protocol.ip == network.v4Address(binding.position)) {
        const DHCPv4ServerSettings& settings = network.settings().v4;
        protocol.ip = IPv4Address();
        if (protocol.netmask == IPv4Address::FromString(settings.netmask)) {
            protocol.netmask = IPv4Address();
        }
        if (protocol.gateway == IPv4Address::FromString(settings.router)) {
            protocol.gateway = IPv4Address();
        }
    }
}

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

// Starts over with a new discover. Without a free address (or without a
// server) the discover stage runs out its retransmissions: DHCPFailed.
void Perform(CommandContext& context, DHCPv4ClientObject& client)
{
    const long long nowNs = context.state.clock().nowNs();
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
    // The old binding ends, but the server keeps the address for this client.
    Unbind(context, client, false);
    client.transactionId = network.nextTransactionId();

    const Layer3Host<IPv4ProtocolObject> host = HostOf(context, client);
    const std::vector<std::int32_t> segment = host.port.segment();
    LeasePool* pool = network.v4Pool(segment);
    const std::optional<std::size_t> offered = pool ? pool->offer(host.port.macAddress(), nowNs) : std::nullopt;
    if (!offered) {
        const UnansweredStage discover = RunUnansweredStage(
            {client.discoverTimeoutNs, kMaxTimeoutNs, client.discoverRetries, 0}, TimingOf(client.policy));
        client.state.counters.sent("Discover", nowNs + discover.lastOffsetNs, discover.transmissions);
        throw Errors::DHCPFailed();
    }

    DhcpMessageCounters& counters = client.state.counters;
    counters.sent("Discover", nowNs);
    counters.received("Offer", nowNs);
    counters.sent("Request", nowNs);
    counters.received("Ack", nowNs);

    const DHCPv4ServerSettings& settings = network.settings().v4;
    pool->bind(*offered, host.port.macAddress());
    client.state.binding = DhcpBinding{segment, *offered, nowNs, settings.leaseNs, settings.leaseNs};
    client.options = OptionsOf(settings);
    host.protocol.ip = network.v4Address(*offered);
    host.protocol.netmask = IPv4Address::FromString(settings.netmask);
    host.protocol.gateway = IPv4Address::FromString(settings.router);
}

void RequireNotNegative(long long value)
{
    if (value < 0) {
        throw Errors::InvalidConfig(value);
    }
}

// What a session information reads: its client, brought up to date.
DHCPv4ClientObject& SessionClient(CommandContext& context, const DHCPv4SessionInfoObject& session)
{
    return Client(context, session.client);
}

} // namespace

void RegisterDHCPv4Commands(CommandTable& table)
{
    // One client per IPv4 protocol; it goes with the port.
    table.add<Wire::Create>([](CommandContext& context, const RemoteId& protocolId) {
        ObjectTable& objects = context.state.objects();
        IPv4ProtocolObject& protocol = objects.get<IPv4ProtocolObject>(protocolId);
        for (const RemoteId& child : protocol.children()) {
            if (objects.find<DHCPv4ClientObject>(child)) {
                throw Errors::ProtocolInUse();
            }
        }
        return objects.createChild<DHCPv4ClientObject>(protocol, context.connection.id(), protocolId).id();
    });

    table.add<Wire::Perform>(
        [](CommandContext& context, const RemoteId& id) { Perform(context, Client(context, id)); });
    // Nothing to release while unbound.
    table.add<Wire::Release>([](CommandContext& context, const RemoteId& id) {
        DHCPv4ClientObject& client = Client(context, id);
        if (client.state.binding) {
            client.state.counters.sent("Release", context.state.clock().nowNs());
            Unbind(context, client, true);
        }
    });

    table.add<Wire::SetReleaseEnabled>([](CommandContext& context, const RemoteId& id, bool enabled) {
        Client(context, id).state.releaseEnabled = enabled;
    });
    table.add<Wire::GetReleaseEnabled>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).state.releaseEnabled; });
    table.add<Wire::SetBroadcastFlag>(
        [](CommandContext& context, const RemoteId& id, bool enabled) { Client(context, id).broadcastFlag = enabled; });
    table.add<Wire::GetBroadcastFlag>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).broadcastFlag; });

    table.add<Wire::SetInitialDiscoverTimeout>([](CommandContext& context, const RemoteId& id, long long ns) {
        RequireNotNegative(ns);
        Client(context, id).discoverTimeoutNs = ns;
    });
    table.add<Wire::GetInitialDiscoverTimeout>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).discoverTimeoutNs; });
    table.add<Wire::SetMaximumDiscoverRetries>([](CommandContext& context, const RemoteId& id, std::int32_t count) {
        RequireNotNegative(count);
        Client(context, id).discoverRetries = count;
    });
    table.add<Wire::GetMaximumDiscoverRetries>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).discoverRetries; });
    table.add<Wire::SetInitialRequestTimeout>([](CommandContext& context, const RemoteId& id, long long ns) {
        RequireNotNegative(ns);
        Client(context, id).requestTimeoutNs = ns;
    });
    table.add<Wire::GetInitialRequestTimeout>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).requestTimeoutNs; });
    table.add<Wire::SetMaximumRequestRetries>([](CommandContext& context, const RemoteId& id, std::int32_t count) {
        RequireNotNegative(count);
        Client(context, id).requestRetries = count;
    });
    table.add<Wire::GetMaximumRequestRetries>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).requestRetries; });

    // A value that is neither policy: InvalidConfig carrying it.
    table.add<Wire::SetRetransmissionPolicy>([](CommandContext& context, const RemoteId& id, Policy policy) {
        if (policy != Policy::RfcSuggested && policy != Policy::FixedTiming) {
            throw Errors::InvalidConfig(static_cast<std::int32_t>(policy));
        }
        Client(context, id).policy = policy;
    });
    table.add<Wire::GetRetransmissionPolicy>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).policy; });

    // ---- Session information ---------------------------------------------------

    table.add<Wire::SessionInfo::CreateSessionInfo>([](CommandContext& context, const RemoteId& clientId) {
        ObjectTable& objects = context.state.objects();
        DHCPv4ClientObject& client = objects.get<DHCPv4ClientObject>(clientId);
        return objects.createChild<DHCPv4SessionInfoObject>(client, context.connection.id(), clientId).id();
    });
    table.addOn<Wire::SessionInfo::GetCurrentStats, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return Wire::SessionInfo::Snapshot(context.state.clock().nowNs(),
                                               SessionClient(context, session).state.counters.snapshot());
        });
    table.addOn<Wire::SessionInfo::GetTransactionID, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).transactionId;
        });
    // 0 while unbound.
    table.addOn<Wire::SessionInfo::GetLeaseTime, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            const auto& binding = SessionClient(context, session).state.binding;
            return binding ? binding->durationNs : 0LL;
        });
    // The addresses read "0.0.0.0" while unbound; there is no relay agent on
    // the simulated network.
    table.addOn<Wire::SessionInfo::GetSiAddr, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).state.binding
                       ? context.state.family<DhcpNetwork>().settings().v4.nextServer
                       : std::string(kNoAddress);
        });
    table.addOn<Wire::SessionInfo::GetGiAddr, DHCPv4SessionInfoObject>(
        [](CommandContext&, DHCPv4SessionInfoObject&) { return std::string(kNoAddress); });
    table.addOn<Wire::SessionInfo::GetDHCPServerAddr, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).state.binding
                       ? context.state.family<DhcpNetwork>().settings().v4.serverAddress
                       : std::string(kNoAddress);
        });
    table.addOn<Wire::SessionInfo::GetDHCPOptions, DHCPv4SessionInfoObject>(
        [](CommandContext& context, DHCPv4SessionInfoObject& session) {
            return SessionClient(context, session).options;
        });
}

} // namespace sim
