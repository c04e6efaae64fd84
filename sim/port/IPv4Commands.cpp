// The IPv4 protocol of a port and the simulated IPv4 network: address, netmask
// and gateway, ARP resolution with an ARP cache, gratuitous announcements.
//
// A host hears the hosts whose ports have the same VLAN id stack
// (PortObject::segment). A destination inside the asker's subnet is asked for
// directly; any other goes through the asker's gateway, whose owner answers
// with its own MAC. Every request that asks the network, and its reply, and
// every announcement is a frame captures and packet dumps see
// (sim/port/ResolutionFrames.h).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IPv4Address.h"
#include "common/MACAddress.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv4Objects.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/port/ResolutionFrames.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::MACAddress;
using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;

using IPv4Host = Layer3Host<IPv4ProtocolObject>;

IPv4Host FindIPv4Host(SimState& state, const RemoteId& id) { return FindLayer3Host<IPv4ProtocolObject>(state, id); }

// BadIPv4Address naming the text, for a text that is no IPv4 address.
IPv4Address ParseIPv4Address(const std::string& text)
{
    if (!IPv4Address::IsValidAddress(text)) {
        throw Refusal<Errors::BadIPv4Address>(text);
    }
    return IPv4Address::FromString(text);
}

// A run of ones followed by a run of zeros; anything else is no netmask.
IPv4Address ParseNetmask(const std::string& text)
{
    if (!IPv4Address::IsValidAddress(text)) {
        throw Errors::InvalidConfig(text);
    }
    const IPv4Address netmask = IPv4Address::FromString(text);
    const std::uint32_t hostBits = ~IPv4Value(netmask);
    if ((hostBits & (hostBits + 1)) != 0) {
        throw Errors::InvalidConfig(text);
    }
    return netmask;
}

bool SameSubnet(const IPv4ProtocolObject& host, const IPv4Address& destination)
{
    const std::uint32_t mask = IPv4Value(host.netmask);
    return (IPv4Value(host.ip) & mask) == (IPv4Value(destination) & mask);
}

// Addresses nobody can own: the unspecified and broadcast addresses, multicast
// and class E, and the broadcast address of the asker's own subnet.
bool IsUnusableDestination(const IPv4ProtocolObject& asker, const IPv4Address& destination)
{
    const std::uint32_t value = IPv4Value(destination);
    if (value == 0 || value >= 0xe0000000u) {
        return true;
    }
    const std::uint32_t hostBits = ~IPv4Value(asker.netmask);
    // /31 and /32 subnets have no broadcast address of their own.
    return hostBits > 1 && SameSubnet(asker, destination) && (value & hostBits) == hostBits;
}

// The address whose owner answers: the destination on the asker's subnet, the
// gateway otherwise. No gateway: the destination cannot be reached.
IPv4Address NextHop(const IPv4ProtocolObject& asker, const IPv4Address& destination)
{
    if (SameSubnet(asker, destination)) {
        return destination;
    }
    if (IPv4Value(asker.gateway) == 0) {
        throw Refusal<Errors::InvalidDestination>(destination.toString());
    }
    return asker.gateway;
}

// Who answers an ARP request for `target` sent by `asker`: another host on the
// asker's segment holding the address, the first created if several do.
std::optional<ResolutionAnswer> DiscoverIPv4(SimState& state, const IPv4Host& asker, const IPv4Address& target)
{
    std::optional<ResolutionAnswer> answer;
    for (const IPv4Host& other : SegmentPeers(state, asker)) {
        if (other.protocol.ip == target) {
            answer = ResolutionAnswer{other.port.macAddress(), &other.port};
            break;
        }
    }
    RecordArpExchange(state, asker.port, asker.protocol.ip, target, answer);
    return answer;
}

std::string ResolveIPv4(CommandContext& context, const RemoteId& id, const std::string& text, bool useCache)
{
    const IPv4Host host = FindIPv4Host(context.state, id);
    const IPv4Address destination = ParseIPv4Address(text);
    if (IsUnusableDestination(host.protocol, destination)) {
        throw Refusal<Errors::InvalidDestination>(destination.toString());
    }
    const IPv4Address nextHop = NextHop(host.protocol, destination);
    const long long nowNs = context.state.clock().nowNs();
    auto& cache = host.protocol.arpCache;
    if (useCache) {
        if (const std::optional<Korbalux::MACAddress> cached = cache.usableAt(nextHop, nowNs)) {
            return cached->toString();
        }
    }
    const std::optional<ResolutionAnswer> answer = DiscoverIPv4(context.state, host, nextHop);
    if (!answer) {
        cache.forget(nextHop);
        throw Errors::AddressResolutionFailed();
    }
    // The command's answer is the network's at once.
    cache.learn(nextHop, {answer->mac, nowNs, nowNs, nowNs + kArpCacheValidityNs}, nowNs);
    return answer->mac.toString();
}

} // namespace

void RegisterIPv4Commands(CommandTable& table)
{
    // One protocol per port; it belongs to the connection that asked for it.
    table.add<wire::IPv4::AddIPv4Protocol>([](CommandContext& context, const RemoteId& portId) {
        return AddLayer3Protocol<IPv4ProtocolObject>(context, portId);
    });

    table.add<wire::IPv4::SetIP>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        FindIPv4Host(context.state, id).protocol.ip = ParseIPv4Address(text);
    });
    table.add<wire::IPv4::SetNetmask>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        FindIPv4Host(context.state, id).protocol.netmask = ParseNetmask(text);
    });
    // 0.0.0.0 removes the gateway.
    table.add<wire::IPv4::SetGateway>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        FindIPv4Host(context.state, id).protocol.gateway = ParseIPv4Address(text);
    });
    table.add<wire::IPv4::GetIP>([](CommandContext& context, const RemoteId& id) {
        return FindIPv4Host(context.state, id).protocol.ip.toString();
    });
    table.add<wire::IPv4::GetNetmask>([](CommandContext& context, const RemoteId& id) {
        return FindIPv4Host(context.state, id).protocol.netmask.toString();
    });
    table.add<wire::IPv4::GetGateway>([](CommandContext& context, const RemoteId& id) {
        return FindIPv4Host(context.state, id).protocol.gateway.toString();
    });

    // Flag 1 lets a fresh ARP cache entry answer; 0 always asks the network.
    table.add<wire::IPv4::ResolveIP>(
        [](CommandContext& context, const RemoteId& id, const std::string& text, std::int32_t useCache) {
            return ResolveIPv4(context, id, text, useCache != 0);
        });

    // Nobody on the simulated network keeps what it hears, so an announcement
    // is counted and seen on the wire only.
    table.add<wire::IPv4::SendGratuitousARPRequest>([](CommandContext& context, const RemoteId& id) {
        const IPv4Host host = FindIPv4Host(context.state, id);
        ++host.protocol.gratuitousArpRequests;
        RecordGratuitousArp(context.state, host.port, host.protocol.ip, false);
    });
    table.add<wire::IPv4::SendGratuitousARPReply>([](CommandContext& context, const RemoteId& id) {
        const IPv4Host host = FindIPv4Host(context.state, id);
        ++host.protocol.gratuitousArpReplies;
        RecordGratuitousArp(context.state, host.port, host.protocol.ip, true);
    });
}

} // namespace sim
