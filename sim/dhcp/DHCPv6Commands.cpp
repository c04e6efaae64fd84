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
#include "sim/dhcp/DhcpClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "sim/dhcp/DhcpNetwork.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace Wire = wire::DHCPv6;
using Policy = DHCPv6ClientObject::Policy;
using Stage = DHCPv6ClientObject::Stage;
using StageSettings = DHCPv6ClientObject::StageSettings;

constexpr int kBoundPrefixLength = 128;

DHCPv6ClientObject& Client(CommandContext& context, const RemoteId& id)
{
    DHCPv6ClientObject& client = context.state.objects().get<DHCPv6ClientObject>(id);
    CatchUpRenewals(client.state, "Renew", "Reply", context.state.clock().nowNs());
    return client;
}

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
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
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
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
    Unbind(context, client, false);

    const Layer3Host<IPv6ProtocolObject> host = HostOf(context, client);
    host.protocol.stackUp = true;
    const std::vector<std::int32_t> segment = host.port.segment();
    LeasePool* pool = network.v6Pool(segment);
    const std::optional<std::size_t> offered = pool ? pool->offer(host.port.macAddress(), nowNs) : std::nullopt;
    if (!offered) {
        const UnansweredStage solicit =
            RunUnansweredStage(client.stages[Stage::Solicit].limits(), TimingOf(client.policy));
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

template <typename T>
void RequireNotNegative(T value)
{
    if (value < 0) {
        throw Errors::InvalidConfig(value);
    }
}

// One parameter of one stage: its setter (refusing negative values) and getter.
template <typename Set, typename Get, typename Field>
void AddStageParameter(CommandTable& table, Stage stage, Field StageSettings::*field)
{
    table.add<Set>([stage, field](CommandContext& context, const RemoteId& id, Field value) {
        RequireNotNegative(value);
        Client(context, id).stages[stage].*field = value;
    });
    table.add<Get>([stage, field](CommandContext& context, const RemoteId& id) {
        return Client(context, id).stages[stage].*field;
    });
}

template <typename SetInitial, typename GetInitial, typename SetMaxTimeout, typename GetMaxTimeout,
          typename SetMaxRetries, typename GetMaxRetries, typename SetMaxDuration, typename GetMaxDuration>
void AddStage(CommandTable& table, Stage stage)
{
    AddStageParameter<SetInitial, GetInitial>(table, stage, &StageSettings::initialTimeoutNs);
    AddStageParameter<SetMaxTimeout, GetMaxTimeout>(table, stage, &StageSettings::maxTimeoutNs);
    AddStageParameter<SetMaxRetries, GetMaxRetries>(table, stage, &StageSettings::maxRetries);
    AddStageParameter<SetMaxDuration, GetMaxDuration>(table, stage, &StageSettings::maxDurationNs);
}

} // namespace

void RegisterDHCPv6Commands(CommandTable& table)
{
    // One client per IPv6 protocol; it goes with the port.
    table.add<Wire::Create>([](CommandContext& context, const RemoteId& protocolId) {
        ObjectTable& objects = context.state.objects();
        IPv6ProtocolObject& protocol = objects.get<IPv6ProtocolObject>(protocolId);
        for (const RemoteId& child : protocol.children()) {
            if (objects.find<DHCPv6ClientObject>(child)) {
                throw Errors::ProtocolInUse();
            }
        }
        return objects.createChild<DHCPv6ClientObject>(protocol, context.connection.id(), protocolId).id();
    });

    table.add<Wire::Perform>(
        [](CommandContext& context, const RemoteId& id) { Perform(context, Client(context, id)); });
    table.add<Wire::Release>([](CommandContext& context, const RemoteId& id) {
        DHCPv6ClientObject& client = Client(context, id);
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

    table.add<Wire::SetRetransmissionPolicy>([](CommandContext& context, const RemoteId& id, Policy policy) {
        if (policy != Policy::RfcSuggested && policy != Policy::FixedTiming) {
            throw Errors::InvalidConfig(static_cast<std::int32_t>(policy));
        }
        Client(context, id).policy = policy;
    });
    table.add<Wire::GetRetransmissionPolicy>(
        [](CommandContext& context, const RemoteId& id) { return Client(context, id).policy; });

    AddStage<Wire::SetSolicitInitialTimeout, Wire::GetSolicitInitialTimeout, Wire::SetSolicitMaxTimeout,
             Wire::GetSolicitMaxTimeout, Wire::SetSolicitMaxRetries, Wire::GetSolicitMaxRetries,
             Wire::SetSolicitMaxDuration, Wire::GetSolicitMaxDuration>(table, Stage::Solicit);
    AddStage<Wire::SetRequestInitialTimeout, Wire::GetRequestInitialTimeout, Wire::SetRequestMaxTimeout,
             Wire::GetRequestMaxTimeout, Wire::SetRequestMaxRetries, Wire::GetRequestMaxRetries,
             Wire::SetRequestMaxDuration, Wire::GetRequestMaxDuration>(table, Stage::Request);
    AddStage<Wire::SetConfirmInitialTimeout, Wire::GetConfirmInitialTimeout, Wire::SetConfirmMaxTimeout,
             Wire::GetConfirmMaxTimeout, Wire::SetConfirmMaxRetries, Wire::GetConfirmMaxRetries,
             Wire::SetConfirmMaxDuration, Wire::GetConfirmMaxDuration>(table, Stage::Confirm);
    AddStage<Wire::SetRenewInitialTimeout, Wire::GetRenewInitialTimeout, Wire::SetRenewMaxTimeout,
             Wire::GetRenewMaxTimeout, Wire::SetRenewMaxRetries, Wire::GetRenewMaxRetries, Wire::SetRenewMaxDuration,
             Wire::GetRenewMaxDuration>(table, Stage::Renew);
    AddStage<Wire::SetInformInitialTimeout, Wire::GetInformInitialTimeout, Wire::SetInformMaxTimeout,
             Wire::GetInformMaxTimeout, Wire::SetInformMaxRetries, Wire::GetInformMaxRetries,
             Wire::SetInformMaxDuration, Wire::GetInformMaxDuration>(table, Stage::Inform);

    table.add<Wire::SessionInfo::CreateSessionInfo>([](CommandContext& context, const RemoteId& clientId) {
        ObjectTable& objects = context.state.objects();
        DHCPv6ClientObject& client = objects.get<DHCPv6ClientObject>(clientId);
        return objects.createChild<DHCPv6SessionInfoObject>(client, context.connection.id(), clientId).id();
    });
    table.addOn<Wire::SessionInfo::GetCurrentStats, DHCPv6SessionInfoObject>(
        [](CommandContext& context, DHCPv6SessionInfoObject& session) {
            return Wire::SessionInfo::Snapshot(context.state.clock().nowNs(),
                                               Client(context, session.client).state.counters.snapshot());
        });
}

} // namespace sim
