// The IPv6 protocol of a port and the simulated IPv6 network: manual, stateless
// and link-local addresses, the gateway, the router that advertises
// IPv6Settings::routerPrefix, neighbour discovery with a neighbour cache, and
// source-address selection.
//
// A host hears the hosts whose ports have the same VLAN id stack
// (PortObject::segment); the router answers on every segment. Every
// discovery, and its answer, is a frame captures and packet dumps see
// (sim/port/ResolutionFrames.h), and so are autoconfiguration's router
// solicitation and the router's advertisement; duplicate detection is not
// simulated on the wire.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv6Objects.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"
#include "sim/port/ResolutionFrames.h"
#include "sim/port/IPv6Settings.h"

namespace sim {

namespace {

using Korbalux::IPv6Address;
using Korbalux::MACAddress;
using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;

using IPv6Host = Layer3Host<IPv6ProtocolObject>;

IPv6Host FindIPv6Host(SimState& state, const RemoteId& id) { return FindLayer3Host<IPv6ProtocolObject>(state, id); }

// BadIPv6Address naming the text, for a text that is no IPv6 address.
IPv6Address ParseIPv6Address(const std::string& text)
{
    if (!IPv6Address::IsValidAddress(text)) {
        throw Refusal<Errors::BadIPv6Address>(text);
    }
    return IPv6Address::FromString(text);
}

void RequireStackUp(const IPv6ProtocolObject& protocol)
{
    if (!protocol.stackUp) {
        throw Errors::IncompleteConfig();
    }
}

std::vector<std::string> Texts(const std::vector<IPv6HostAddress>& addresses)
{
    std::vector<std::string> texts;
    texts.reserve(addresses.size());
    for (const IPv6HostAddress& address : addresses) {
        texts.push_back(address.text());
    }
    return texts;
}

// The router's link-local address, when there is a router.
std::optional<IPv6Address> RouterAddress(const SimState& state)
{
    if (!ParseIPv6RouterPrefix(state.settings<IPv6Settings>().routerPrefix)) {
        return std::nullopt;
    }
    return LinkLocalAddressFor(MACAddress::FromString(std::string(kIPv6RouterMac)));
}

// Every address the host answers for, in the order source selection breaks
// ties: manual, stateless, DHCP, link-local. None before the stack is up.
std::vector<IPv6HostAddress> OwnAddresses(const IPv6Host& host)
{
    const IPv6ProtocolObject& protocol = host.protocol;
    std::vector<IPv6HostAddress> addresses;
    if (!protocol.stackUp) {
        return addresses;
    }
    addresses.insert(addresses.end(), protocol.manual.begin(), protocol.manual.end());
    addresses.insert(addresses.end(), protocol.stateless.begin(), protocol.stateless.end());
    addresses.insert(addresses.end(), protocol.dhcp.begin(), protocol.dhcp.end());
    addresses.push_back({LinkLocalAddressFor(host.port.macAddress()), kIPv6AutoconfigurationPrefixLength});
    return addresses;
}

// Who holds `target` on the asker's segment: the router, or another host
// that holds the address.
std::optional<ResolutionAnswer> HolderOf(SimState& state, const IPv6Host& asker, const IPv6Address& target)
{
    if (RouterAddress(state) == target) {
        return ResolutionAnswer{MACAddress::FromString(std::string(kIPv6RouterMac)), nullptr};
    }
    for (const IPv6Host& other : SegmentPeers(state, asker)) {
        for (const IPv6HostAddress& held : OwnAddresses(other)) {
            if (held.address == target) {
                return ResolutionAnswer{other.port.macAddress(), &other.port};
            }
        }
    }
    return std::nullopt;
}

// Who answers a neighbour solicitation for `target` sent by `asker`; the
// solicitation and its answer go on the wire.
std::optional<ResolutionAnswer> DiscoverIPv6(SimState& state, const IPv6Host& asker, const IPv6Address& target)
{
    const std::optional<ResolutionAnswer> answer = HolderOf(state, asker, target);
    RecordNeighbourExchange(state, asker.port, target, answer);
    return answer;
}

std::string ResolveIPv6(CommandContext& context, const RemoteId& id, const std::string& text, bool useCache)
{
    const IPv6Host host = FindIPv6Host(context.state, id);
    const IPv6Address target = ParseIPv6Address(text);
    const long long nowNs = context.state.clock().nowNs();
    auto& cache = host.protocol.neighbourCache;
    if (useCache) {
        if (const std::optional<Korbalux::MACAddress> cached = cache.usableAt(target, nowNs)) {
            return cached->toString();
        }
    }
    const std::optional<ResolutionAnswer> answer = DiscoverIPv6(context.state, host, target);
    if (!answer) {
        cache.forget(target);
        throw Errors::AddressResolutionFailed();
    }
    // The command's answer is the network's at once.
    cache.learn(target, {answer->mac, nowNs, nowNs, nowNs + kNeighbourReachableNs}, nowNs);
    return answer->mac.toString();
}

// RFC 6724 scopes: link-local 2; everything else counts as global, 14.
int Scope(const IPv6Address& address) { return IsLinkLocal(address) ? 2 : 14; }

// Leading bits `source` shares with `destination`, up to the source's prefix.
int CommonPrefixLength(const IPv6HostAddress& source, const IPv6Address& destination)
{
    const auto& a = source.address.getBytes();
    const auto& b = destination.getBytes();
    int bits = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned differ = static_cast<unsigned>(a[i] ^ b[i]);
        if (differ == 0) {
            bits += 8;
            continue;
        }
        for (unsigned mask = 0x80; (differ & mask) == 0; mask >>= 1) {
            ++bits;
        }
        break;
    }
    return std::min(bits, source.prefixLength);
}

// Whether `a` is a better source than `b` for `destination` under the rules of
// RFC 6724 section 5 that apply to a host without deprecated, home, temporary
// or differently labelled addresses: 1 (same address), 2 (appropriate scope)
// and 8 (longest matching prefix).
bool BetterSource(const IPv6HostAddress& a, const IPv6HostAddress& b, const IPv6Address& destination)
{
    if ((a.address == destination) != (b.address == destination)) {
        return a.address == destination;
    }
    const int scopeA = Scope(a.address);
    const int scopeB = Scope(b.address);
    const int scopeD = Scope(destination);
    if (scopeA < scopeB) {
        return scopeA >= scopeD;
    }
    if (scopeB < scopeA) {
        return scopeB < scopeD;
    }
    return CommonPrefixLength(a, destination) > CommonPrefixLength(b, destination);
}

// Removal by "address" or "address/prefix"; the prefix, when given, must match.
void RemoveManual(IPv6ProtocolObject& protocol, const std::string& text)
{
    const std::size_t slash = text.find('/');
    const IPv6Address address = ParseIPv6Address(text.substr(0, slash));
    std::optional<int> prefixLength;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw Refusal<Errors::BadIPv6Address>(text);
        }
        prefixLength = std::stoi(digits);
    }
    const auto found = std::find_if(protocol.manual.begin(), protocol.manual.end(), [&](const IPv6HostAddress& held) {
        return held.address == address && (!prefixLength || held.prefixLength == *prefixLength);
    });
    if (found == protocol.manual.end()) {
        throw Errors::InvalidConfig(text);
    }
    protocol.manual.erase(found);
}

// A getter of one of the host's address lists, refused before the stack is up.
template <typename Command>
void AddAddressListGetter(CommandTable& table, std::vector<IPv6HostAddress> IPv6ProtocolObject::*list)
{
    table.add<Command>([list](CommandContext& context, const RemoteId& id) {
        const IPv6Host host = FindIPv6Host(context.state, id);
        RequireStackUp(host.protocol);
        return Texts(host.protocol.*list);
    });
}

// The protocol and the addresses the host holds: manual, stateless, DHCP and link-local.
void RegisterIPv6AddressCommands(CommandTable& table)
{
    // One protocol per port; it belongs to the connection that asked for it.
    table.add<wire::IPv6::AddIPv6Protocol>([](CommandContext& context, const RemoteId& portId) {
        return AddLayer3Protocol<IPv6ProtocolObject>(context, portId);
    });

    // An address another host of the segment (or the router) holds is refused
    // as a duplicate; adding one the host holds again only sets its prefix.
    table.add<wire::IPv6::AddManualIP>(
        [](CommandContext& context, const RemoteId& id, const std::string& text, std::int32_t prefixLength) {
            const IPv6Host host = FindIPv6Host(context.state, id);
            const IPv6Address address = ParseIPv6Address(text);
            if (prefixLength < 0 || prefixLength > kIPv6MaxPrefixLength) {
                throw Errors::InvalidConfig(prefixLength);
            }
            if (HolderOf(context.state, host, address)) {
                throw Errors::DuplicateAddressDetected();
            }
            host.protocol.stackUp = true;
            std::vector<IPv6HostAddress>& manual = host.protocol.manual;
            const auto held = std::find_if(manual.begin(), manual.end(),
                                           [&](const IPv6HostAddress& one) { return one.address == address; });
            if (held != manual.end()) {
                held->prefixLength = prefixLength;
            } else {
                manual.push_back({address, prefixLength});
            }
        });
    // A text not held: InvalidConfig carrying it.
    table.add<wire::IPv6::RemoveManualIP>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        RemoveManual(FindIPv6Host(context.state, id).protocol, text);
    });
    table.add<wire::IPv6::ClearManualIPs>(
        [](CommandContext& context, const RemoteId& id) { FindIPv6Host(context.state, id).protocol.manual.clear(); });

    AddAddressListGetter<wire::IPv6::GetManualIPs>(table, &IPv6ProtocolObject::manual);
    AddAddressListGetter<wire::IPv6::GetStatelessIPs>(table, &IPv6ProtocolObject::stateless);
    AddAddressListGetter<wire::IPv6::GetDHCPIPs>(table, &IPv6ProtocolObject::dhcp);
    table.add<wire::IPv6::GetLinkLocalIP>([](CommandContext& context, const RemoteId& id) {
        const IPv6Host host = FindIPv6Host(context.state, id);
        RequireStackUp(host.protocol);
        return LinkLocalAddressFor(host.port.macAddress()).toString();
    });

    // Brings the stack up; with a router, adds the address of its prefix and the
    // port's interface identifier (once); without one, adds nothing. The host
    // solicits the router, which advertises its prefix.
    table.add<wire::IPv6::StatelessAutoconfiguration>([](CommandContext& context, const RemoteId& id) {
        const IPv6Host host = FindIPv6Host(context.state, id);
        host.protocol.stackUp = true;
        const std::optional<IPv6Address> prefix =
            ParseIPv6RouterPrefix(context.state.settings<IPv6Settings>().routerPrefix);
        RecordRouterExchange(context.state, host.port, prefix);
        if (!prefix) {
            return;
        }
        const IPv6Address address = AddressFromInterfaceIdentifier(*prefix, host.port.macAddress());
        std::vector<IPv6HostAddress>& stateless = host.protocol.stateless;
        if (std::none_of(stateless.begin(), stateless.end(),
                         [&](const IPv6HostAddress& held) { return held.address == address; })) {
            stateless.push_back({address, kIPv6AutoconfigurationPrefixLength});
        }
    });
}

// The host among others: its gateway and routers, neighbour discovery and the
// choice of a source address.
void RegisterIPv6NeighbourCommands(CommandTable& table)
{
    table.add<wire::IPv6::SetGateway>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        FindIPv6Host(context.state, id).protocol.gateway = ParseIPv6Address(text);
    });
    // Empty until a gateway is set.
    table.add<wire::IPv6::GetGateway>([](CommandContext& context, const RemoteId& id) {
        const std::optional<IPv6Address>& gateway = FindIPv6Host(context.state, id).protocol.gateway;
        return gateway ? gateway->toString() : std::string();
    });
    table.add<wire::IPv6::GetRouters>([](CommandContext& context, const RemoteId& id) {
        RequireStackUp(FindIPv6Host(context.state, id).protocol);
        std::vector<std::string> routers;
        if (const std::optional<IPv6Address> router = RouterAddress(context.state)) {
            routers.push_back(router->toString());
        }
        return routers;
    });

    table.add<wire::IPv6::NeighborDiscovery>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        return ResolveIPv6(context, id, text, false);
    });
    table.add<wire::IPv6::Resolve>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        return ResolveIPv6(context, id, text, true);
    });

    // Refused before the stack is up: the host has no address to choose from.
    table.add<wire::IPv6::SelectSourceAddress>(
        [](CommandContext& context, const RemoteId& id, const std::string& text) {
            const IPv6Host host = FindIPv6Host(context.state, id);
            const IPv6Address destination = ParseIPv6Address(text);
            RequireStackUp(host.protocol);
            const std::vector<IPv6HostAddress> candidates = OwnAddresses(host);
            const IPv6HostAddress* best = &candidates.front();
            for (const IPv6HostAddress& candidate : candidates) {
                if (BetterSource(candidate, *best, destination)) {
                    best = &candidate;
                }
            }
            return best->address.toString();
        });
}

} // namespace

void RegisterIPv6Commands(CommandTable& table)
{
    RegisterIPv6AddressCommands(table);
    RegisterIPv6NeighbourCommands(table);
}

} // namespace sim
