#pragma once

// The commands every DHCP client family registers alike, written once over
// the family: creating the client and its session information, perform and
// release, the release flag, the retransmission policy and the counters. Each
// family's source (DHCPv4Commands.cpp, DHCPv6Commands.cpp) registers these
// through RegisterDhcpClientCommands and its own commands beside them.
//
// Family names the simulator's side of one family:
//   Client, Protocol  its client object (DhcpClients.h), whose Family is the
//                     wire's traits bundle, and the layer-3 protocol object
//                     a client belongs to;
//   kPool             the DhcpNetwork member giving a segment's pool;
//   kExchange         the exchange's four messages: the first, its answer,
//                     the request and its answer;
//   FirstStage(client)                   the first message's retransmission limits;
//   Start(network, client, protocol)     readies the host for a new exchange;
//   Bind(network, client, protocol, binding)   sets the binding's durations
//                     and configures the host with the bound address;
//   Unbind(network, client, protocol, position)  takes back from the host
//                     what the binding at `position` set there.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/dhcp/DhcpFrames.h"
#include "sim/dhcp/DhcpNetwork.h"
#include "sim/port/Layer3Hosts.h"

namespace sim {

// The client brought up to date with the clock (its renewals counted).
template <typename Client>
Client& DhcpClientAt(CommandContext& context, const Korbalux::RPC::RemoteId& id)
{
    Client& client = context.state.objects().get<Client>(id);
    CatchUpDhcpClient(context.state, client);
    return client;
}

// The settings refuse a negative value: InvalidConfig carrying it.
template <typename T>
void RequireNotNegative(T value)
{
    if (value < 0) {
        throw Korbalux::Communication::InvalidConfig(value);
    }
}

template <typename Family>
typename Family::Protocol& DhcpProtocolOf(CommandContext& context, const typename Family::Client& client)
{
    return FindLayer3Host<typename Family::Protocol>(context.state, client.protocol).protocol;
}

// Ends the client's binding: the lease is released, or left to run out at its
// end, and what it set comes off the host. Nothing while unbound.
template <typename Family>
void EndDhcpBinding(CommandContext& context, typename Family::Client& client, bool releaseLease)
{
    if (!client.state.binding) {
        return;
    }
    const DhcpBinding binding = *client.state.binding;
    client.state.binding.reset();
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
    EndLease((network.*Family::kPool)(binding.segment), binding, releaseLease);
    Family::Unbind(network, client, DhcpProtocolOf<Family>(context, client), binding.position);
}

// Starts over with a new exchange, which the server answers at once. The old
// binding ends, but the server keeps the address for this client. Without a
// free address (or without a server) the first message's stage runs out its
// retransmissions: DHCPFailed. Each message is a frame captures and packet
// dumps see (sim/dhcp/DhcpFrames.h), an unanswered one's retransmissions at
// their times.
template <typename Family>
void PerformDhcpExchange(CommandContext& context, typename Family::Client& client)
{
    const long long nowNs = context.state.clock().nowNs();
    DhcpNetwork& network = context.state.family<DhcpNetwork>();
    // A binding renews, an exchange nobody answers retransmits: both on the clock.
    context.state.traffic().wakeScheduledSenders();
    EndDhcpBinding<Family>(context, client, false);
    client.state.unansweredSendsNs.clear();

    const Layer3Host<typename Family::Protocol> host =
        FindLayer3Host<typename Family::Protocol>(context.state, client.protocol);
    Family::Start(network, client, host.protocol);
    const std::vector<std::int32_t> segment = host.port.segment();
    LeasePool* pool = (network.*Family::kPool)(segment);
    const std::optional<std::size_t> offered = pool ? pool->offer(host.port.macAddress(), nowNs) : std::nullopt;
    DhcpMessageCounters& counters = client.state.counters;
    if (!offered) {
        std::vector<long long> offsetsNs;
        const UnansweredStage first = RunUnansweredStage(Family::FirstStage(client), client.state.policy, &offsetsNs);
        counters.sent(Family::kExchange[0], nowNs + first.lastOffsetNs, first.transmissions);
        for (const long long offsetNs : offsetsNs) {
            // One that would go past the end of time never goes.
            if (offsetNs <= std::numeric_limits<long long>::max() - nowNs) {
                client.state.unansweredSendsNs.push_back(nowNs + offsetNs);
            }
        }
        CatchUpDhcpClient(context.state, client);
        throw Korbalux::Communication::DHCPFailed();
    }
    for (std::size_t step = 0; step < std::size(Family::kExchange); ++step) {
        if (step % 2 == 0) {
            counters.sent(Family::kExchange[step], nowNs);
        } else {
            counters.received(Family::kExchange[step], nowNs);
        }
        RecordDhcpMessage(context.state, client, Family::kExchange[step], nowNs,
                          step == 0 ? std::nullopt : std::optional<std::size_t>(*offered));
    }

    pool->bind(*offered, host.port.macAddress());
    DhcpBinding binding{segment, *offered, nowNs};
    Family::Bind(network, client, host.protocol, binding);
    client.state.binding = binding;
}

template <typename Family>
void RegisterDhcpClientCommands(CommandTable& table)
{
    using Client = typename Family::Client;
    using Protocol = typename Family::Protocol;
    using Wire = typename Client::Family;
    using SessionInfo = DhcpSessionInfoObject<Client>;
    using Korbalux::RPC::RemoteId;
    using Policy = Korbalux::Communication::DHCP::RetransmissionPolicy;

    // One client per protocol; it goes with the port.
    table.add<typename Wire::Create>([](CommandContext& context, const RemoteId& protocolId) {
        ObjectTable& objects = context.state.objects();
        Protocol& protocol = objects.get<Protocol>(protocolId);
        for (const RemoteId& child : protocol.children()) {
            if (objects.find<Client>(child)) {
                throw Korbalux::Communication::ProtocolInUse();
            }
        }
        return objects.createChild<Client>(protocol, context.connection.id(), protocolId).id();
    });

    table.add<typename Wire::Perform>([](CommandContext& context, const RemoteId& id) {
        PerformDhcpExchange<Family>(context, DhcpClientAt<Client>(context, id));
    });
    // Nothing to release while unbound.
    table.add<typename Wire::Release>([](CommandContext& context, const RemoteId& id) {
        Client& client = DhcpClientAt<Client>(context, id);
        if (client.state.binding) {
            const long long nowNs = context.state.clock().nowNs();
            client.state.counters.sent("Release", nowNs);
            RecordDhcpMessage(context.state, client, "Release", nowNs, client.state.binding->position);
            EndDhcpBinding<Family>(context, client, true);
        }
    });

    table.add<typename Wire::SetReleaseEnabled>([](CommandContext& context, const RemoteId& id, bool enabled) {
        DhcpClientAt<Client>(context, id).state.releaseEnabled = enabled;
    });
    table.add<typename Wire::GetReleaseEnabled>([](CommandContext& context, const RemoteId& id) {
        return DhcpClientAt<Client>(context, id).state.releaseEnabled;
    });

    // A value that is neither policy: InvalidConfig naming both.
    table.add<typename Wire::SetRetransmissionPolicy>([](CommandContext& context, const RemoteId& id, Policy policy) {
        if (policy != Policy::RfcSuggested && policy != Policy::FixedTiming) {
            throw InvalidSetting("retransmission policy", static_cast<std::int32_t>(policy),
                                 "is neither 110 (RFC suggested) nor 120 (fixed timing)");
        }
        DhcpClientAt<Client>(context, id).state.policy = policy;
    });
    table.add<typename Wire::GetRetransmissionPolicy>(
        [](CommandContext& context, const RemoteId& id) { return DhcpClientAt<Client>(context, id).state.policy; });

    table.add<typename Wire::CreateSessionInfo>([](CommandContext& context, const RemoteId& clientId) {
        ObjectTable& objects = context.state.objects();
        Client& client = objects.get<Client>(clientId);
        return objects.createChild<SessionInfo>(client, context.connection.id(), clientId).id();
    });
    table.addOn<typename Wire::GetCurrentStats, SessionInfo>([](CommandContext& context, SessionInfo& session) {
        return typename Wire::Snapshot(context.state.clock().nowNs(),
                                       DhcpClientAt<Client>(context, session.client).state.counters.snapshot());
    });
}

} // namespace sim
