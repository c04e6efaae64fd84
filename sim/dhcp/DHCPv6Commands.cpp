// The DHCPv6 clients of the ports' IPv6 protocols and their session
// informations, against the DHCPv6 server of each segment (sim/dhcp/).
//
// A bound client adds its address (prefix length 128) to the host's DHCP
// addresses, which "IPv6.GetDHCPIPs" then lists and neighbour discovery
// answers for; the exchange brings the host's IPv6 stack up. Releasing (or a
// new exchange) takes the address off again.

#include <algorithm>
#include <cstdint>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpClientCommands.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace Wire = wire::DHCPv6;
using Stage = DHCPv6ClientObject::Stage;

constexpr int kBoundPrefixLength = 128;

Layer3Host<IPv6ProtocolObject> HostOf(CommandContext& context, const DHCPv6ClientObject& client)
{
    return FindLayer3Host<IPv6ProtocolObject>(context.state, client.protocol);
}

// Ends the binding: the lease is released, or left to run out at its end, and
// the address comes off the host.
void Unbind(CommandContext& context, DHCPv6ClientObject& client, bool releaseLease)
{
    if (!client.state.binding) {
        return;
    }
    const DhcpBinding binding = *client.state.binding;
    client.state.binding.reset();
    DhcpNetwork& network = context.state.dhcp();
    if (LeasePool* pool = network.v6Pool(binding.segment)) {
        if (releaseLease) {
            pool->release(binding.position);
        } else {
            // Kept for this client until the lease's end, not for ever: the
            // port's MAC may change before the next exchange.
            pool->abandon(binding.position, binding.endNs());
        }
    }
    std::erase_if(HostOf(context, client).protocol.dhcp,
                  [&](const IPv6HostAddress& held) { return held.address == network.v6Address(binding.position); });
}

void Perform(CommandContext& context, DHCPv6ClientObject& client)
{
    const long long nowNs = context.state.clock().nowNs();
    DhcpNetwork& network = context.state.dhcp();
    Unbind(context, client, false);

    const Layer3Host<IPv6ProtocolObject> host = HostOf(context, client);
    host.protocol.stackUp = true;
    const std::vector<std::int32_t> segment = host.port.segment();
    LeasePool* pool = network.v6Pool(segment);
    const std::optional<std::size_t> offered = pool ? pool->offer(host.port.macAddress(), nowNs) : std::nullopt;
    if (!offered) {
        const UnansweredStage solicit = RunUnansweredStage(client.stages[Stage::Solicit].limits(), client.state.policy);
        client.state.counters.sent("Solicit", nowNs + solicit.lastOffsetNs, solicit.transmissions);
        throw Errors::DHCPFailed();
    }

    DhcpMessageCounters& counters = client.state.counters;
    counters.sent("Solicit", nowNs);
    counters.received("Advertise", nowNs);
    counters.sent("Request", nowNs);
    counters.received("Reply", nowNs);

    const DHCPv6ServerSettings& settings = network.settings().v6;
    pool->bind(*offered, host.port.macAddress());
    client.state.binding =
        DhcpBinding{segment, *offered, nowNs, settings.validLifetimeNs, settings.preferredLifetimeNs};
    host.protocol.dhcp.push_back({network.v6Address(*offered), kBoundPrefixLength});
}

// The four parameters of one stage: Commands names the stage's commands
// (DHCPv6::SolicitStage, ...).
template <typename Commands>
void AddStage(CommandTable& table, Stage stage)
{
    using Client = DHCPv6ClientObject;
    AddDhcpSetting<typename Commands::SetInitialTimeout, typename Commands::GetInitialTimeout, Client>(
        table, [stage](Client & client) -> auto& { return client.stages[stage].initialTimeoutNs; });
    AddDhcpSetting<typename Commands::SetMaxTimeout, typename Commands::GetMaxTimeout, Client>(
        table, [stage](Client & client) -> auto& { return client.stages[stage].maxTimeoutNs; });
    AddDhcpSetting<typename Commands::SetMaxRetries, typename Commands::GetMaxRetries, Client>(
        table, [stage](Client & client) -> auto& { return client.stages[stage].maxRetries; });
    AddDhcpSetting<typename Commands::SetMaxDuration, typename Commands::GetMaxDuration, Client>(
        table, [stage](Client & client) -> auto& { return client.stages[stage].maxDurationNs; });
}

// The simulator's side of the family, for RegisterDhcpClientCommands.
struct DHCPv6Family {
    using Client = DHCPv6ClientObject;
    using Protocol = IPv6ProtocolObject;
    static void Perform(CommandContext& context, Client& client) { sim::Perform(context, client); }
    static void Unbind(CommandContext& context, Client& client, bool releaseLease)
    {
        sim::Unbind(context, client, releaseLease);
    }
};

} // namespace

void RegisterDHCPv6Commands(CommandTable& table)
{
    RegisterDhcpClientCommands<DHCPv6Family>(table);
    AddStage<Wire::SolicitStage>(table, Stage::Solicit);
    AddStage<Wire::RequestStage>(table, Stage::Request);
    AddStage<Wire::ConfirmStage>(table, Stage::Confirm);
    AddStage<Wire::RenewStage>(table, Stage::Renew);
    AddStage<Wire::InformStage>(table, Stage::Inform);
}

} // namespace sim
