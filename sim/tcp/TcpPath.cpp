#include "sim/tcp/TcpPath.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "sim/Refusal.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/tcp/TcpListener.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;

constexpr long long kEthernetHeader = 14;
constexpr long long kVlanTag = 4;
constexpr long long kTcpHeader = 20;
// FCS, preamble and inter-frame gap: what the line carries besides the frame.
constexpr long long kLineOverhead = 24;
// The least frame, without its FCS: an acknowledgement is padded to it.
constexpr long long kLeastFrame = 60;
constexpr long long kNsPerSecond = 1'000'000'000LL;

// Who answers, once resolved: the port holding the address, and the cost.
struct Reached {
    const PortObject* port = nullptr;
    long long resolveNs = 0;
    std::string localAddress;
};

template <typename Protocol>
Protocol* ProtocolOf(SimState& state, const PortObject& port)
{
    for (const RemoteId& child : port.children()) {
        if (auto* protocol = state.objects().find<Protocol>(child)) {
            return protocol;
        }
    }
    return nullptr;
}

// A resolution at `startNs` through `cache`: free while an answer that
// arrived by then lasts; the rest of the wait for an answer on its way; else
// a round trip, whose answer (when someone answers) serves from its arrival.
// A connection is planned at its start or, a flow's, for the end of its
// initial wait: no resolution is planned before the earlier of that moment
// and the clock's.
template <typename Cache, typename Address>
long long Resolve(SimState& state, Cache& cache, const Address& nextHop, const PortObject* holder, long long startNs,
                  long long oneWayNs, long long validityNs)
{
    if (cache.usableAt(nextHop, startNs)) {
        return 0;
    }
    if (const std::optional<long long> due = cache.answerDue(nextHop, startNs)) {
        return *due - startNs;
    }
    if (holder != nullptr) {
        const long long answeredNs = startNs + 2 * oneWayNs;
        cache.learn(nextHop, {holder->macAddress(), startNs, answeredNs, answeredNs + validityNs},
                    std::min(startNs, state.clock().nowNs()));
    }
    return 2 * oneWayNs;
}

Reached ReachIPv4(SimState& state, const PortObject& port, const IPv4Address& destination, long long startNs,
                  long long oneWayNs)
{
    IPv4ProtocolObject* protocol = ProtocolOf<IPv4ProtocolObject>(state, port);
    if (protocol == nullptr || IPv4Value(protocol->ip) == 0) {
        throw Refusal<Errors::IncompleteConfig>("an IPv4 address on the port, to reach " + destination.toString());
    }
    const std::uint32_t value = IPv4Value(destination);
    if (value == 0 || value >= 0xe0000000u) {
        throw Refusal<Errors::InvalidDestination>(destination.toString());
    }
    const std::uint32_t mask = IPv4Value(protocol->netmask);
    const bool onSubnet = (IPv4Value(protocol->ip) & mask) == (value & mask);
    // Off the subnet only the gateway itself is reached: nothing routes further.
    const std::optional<IPv4Address> nextHop =
        onSubnet ? std::optional(destination)
                 : (IPv4Value(protocol->gateway) != 0 ? std::optional(protocol->gateway) : std::nullopt);
    Reached reached;
    reached.localAddress = protocol->ip.toString();
    if (!nextHop) {
        return reached;
    }
    const Layer3Host<IPv4ProtocolObject> sender{*protocol, const_cast<PortObject&>(port)};
    const PortObject* holder = nullptr;
    for (const auto& peer : SegmentPeers(state, sender)) {
        if (peer.protocol.ip == *nextHop) {
            holder = &peer.port;
            break;
        }
    }
    reached.resolveNs = Resolve(state, protocol->arpCache, *nextHop, holder, startNs, oneWayNs, kArpCacheValidityNs);
    if (holder != nullptr && *nextHop == destination) {
        reached.port = holder;
    }
    return reached;
}

bool HoldsIPv6(const PortObject& port, const IPv6ProtocolObject& protocol, const IPv6Address& address)
{
    if (!protocol.stackUp) {
        return false;
    }
    const auto held = [&](const std::vector<IPv6HostAddress>& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const IPv6HostAddress& entry) { return entry.address == address; });
    };
    return held(protocol.manual) || held(protocol.stateless) || held(protocol.dhcp) ||
           LinkLocalAddressFor(port.macAddress()) == address;
}

std::string OwnIPv6Address(const PortObject& port, const IPv6ProtocolObject& protocol)
{
    for (const std::vector<IPv6HostAddress>* list : {&protocol.manual, &protocol.stateless, &protocol.dhcp}) {
        if (!list->empty()) {
            return list->front().address.toString();
        }
    }
    return LinkLocalAddressFor(port.macAddress()).toString();
}

// `asGiven`: the address as the client named it, for the refusal's text.
Reached ReachIPv6(SimState& state, const PortObject& port, const IPv6Address& destination, const std::string& asGiven,
                  long long startNs, long long oneWayNs)
{
    IPv6ProtocolObject* protocol = ProtocolOf<IPv6ProtocolObject>(state, port);
    if (protocol == nullptr || !protocol->stackUp) {
        throw Refusal<Errors::IncompleteConfig>("an IPv6 address on the port, to reach " + asGiven);
    }
    Reached reached;
    reached.localAddress = OwnIPv6Address(port, *protocol);
    const Layer3Host<IPv6ProtocolObject> sender{*protocol, const_cast<PortObject&>(port)};
    const PortObject* holder = nullptr;
    for (const auto& peer : SegmentPeers(state, sender)) {
        if (HoldsIPv6(peer.port, peer.protocol, destination)) {
            holder = &peer.port;
            break;
        }
    }
    reached.resolveNs =
        Resolve(state, protocol->neighbourCache, destination, holder, startNs, oneWayNs, kNeighbourReachableNs);
    reached.port = holder;
    return reached;
}

// The paths and their lines' shares divide by it. The configuration accepts
// only positive speeds; one set up otherwise (a test's own SimConfig) counts
// as 1 bit/s rather than fault the whole simulator.
long long SpeedOf(SimState& state, const PortObject& port)
{
    return std::max(1LL, state.objects().get<InterfaceObject>(port.interface).speedBps);
}

long long HeaderBytes(const PortObject& port, bool ipv6)
{
    return kEthernetHeader + kVlanTag * static_cast<long long>(port.vlanTags.size()) + (ipv6 ? 40 : 20) + kTcpHeader;
}

long long CeilDiv(traffic::Wide numerator, traffic::Wide denominator)
{
    return traffic::Clamp((numerator + denominator - 1) / denominator);
}

// A device is no port: it reaches the port holding an IPv4 address, nothing else.
Reached ReachFromDevice(SimState& state, const std::string& clientAddress, const std::string& destination)
{
    Reached reached;
    reached.localAddress = clientAddress;
    if (!IPv4Address::IsValidAddress(destination)) {
        return reached;
    }
    const IPv4Address ip = IPv4Address::FromString(destination);
    for (const IPv4ProtocolObject* protocol : state.objects().all<IPv4ProtocolObject>()) {
        if (protocol->ip == ip) {
            reached.port = state.objects().find<PortObject>(protocol->port);
            break;
        }
    }
    return reached;
}

} // namespace

std::string LocalAddressOf(SimState& state, const PortObject& port)
{
    if (const auto* v4 = ProtocolOf<IPv4ProtocolObject>(state, port)) {
        return v4->ip.toString();
    }
    if (const auto* v6 = ProtocolOf<IPv6ProtocolObject>(state, port)) {
        return OwnIPv6Address(port, *v6);
    }
    return "0.0.0.0";
}

bool IsAddressText(const std::string& address)
{
    return IPv4Address::IsValidAddress(address) || IPv6Address::IsValidAddress(address);
}

TcpPathPlan PlanConnection(SimState& state, const ConnectionRequest& request)
{
    const LinkImpairment& link = state.traffic().settings().link;
    const bool ipv6 = !IPv4Address::IsValidAddress(request.address);
    if (!IsAddressText(request.address)) {
        throw Refusal<Errors::InvalidDestination>(request.address);
    }
    TcpPathPlan plan;
    plan.oneWayNs = link.latencyNs;
    const Reached reached = request.clientPort == nullptr
                                ? ReachFromDevice(state, request.clientAddress, request.address)
                            : ipv6 ? ReachIPv6(state, *request.clientPort, IPv6Address::FromString(request.address),
                                               request.address, request.startNs, link.latencyNs)
                                   : ReachIPv4(state, *request.clientPort, IPv4Address::FromString(request.address),
                                               request.startNs, link.latencyNs);
    plan.resolveNs = reached.resolveNs;
    plan.localAddress = reached.localAddress;
    const TcpListener* listener = reached.port ? ListenerOn(state, *reached.port, request.remotePort) : nullptr;
    if (reached.port == nullptr) {
        plan.outcome = PathOutcome::TimedOut;
        plan.failAfterNs = reached.resolveNs + request.connectTimeoutNs;
        return plan;
    }
    if (listener == nullptr) {
        plan.outcome = PathOutcome::Refused;
        plan.failAfterNs = reached.resolveNs + 2 * link.latencyNs;
        return plan;
    }
    plan.outcome = PathOutcome::Connected;
    plan.listener = listener->id();
    const PortObject& server = *reached.port;
    const PortObject& client = request.clientPort != nullptr ? *request.clientPort : server;

    const long long headers = std::max(HeaderBytes(client, ipv6), HeaderBytes(server, ipv6));
    // The MDL counts the frame from its Ethernet header on, without the FCS.
    const long long mdlRoom = std::min<long long>(client.mdl, server.mdl) - headers;
    plan.segmentBytes =
        std::max<long long>(1, std::min({static_cast<long long>(request.clientTcp->maximumSegmentSize),
                                         static_cast<long long>(listener->maximumSegmentSize), mdlRoom}));

    const long long speedBps = std::min(SpeedOf(state, client), SpeedOf(state, server));
    const long long wireBytes = plan.segmentBytes + headers + kLineOverhead;
    const auto onTheWire = [speedBps](long long bytes) {
        return CeilDiv(traffic::Wide(bytes) * 8 * kNsPerSecond, speedBps);
    };
    plan.roundTripNs =
        2 * link.latencyNs + onTheWire(wireBytes) + onTheWire(std::max(headers, kLeastFrame) + kLineOverhead);
    long long own = 0;
    if (request.rateLimit > 0) {
        own = CeilDiv(traffic::Wide(plan.segmentBytes) * kNsPerSecond, request.rateLimit);
    }
    const bool bothScale = request.clientTcp->windowScaling && listener->windowScaling;
    const TcpOptions& receiver = request.download ? *request.clientTcp : static_cast<const TcpOptions&>(*listener);
    const long long window = std::max<long long>(1, receiver.receiveWindow(bothScale));
    if (link.latencyNs > 0) {
        own = std::max(own, CeilDiv(traffic::Wide(plan.segmentBytes) * 2 * link.latencyNs, window));
    }
    // The data leaves by the sender's line and enters by the receiver's; a
    // client that is no port crosses the server's only.
    plan.lines.push_back({server.interface, request.download, SpeedOf(state, server)});
    if (request.clientPort != nullptr) {
        plan.lines.push_back({client.interface, !request.download, SpeedOf(state, client)});
    }
    plan.wireBytes = wireBytes;
    plan.ownPaceNs = own;
    plan.stream.seed = state.traffic().settings().seed;
    plan.stream.key = request.key;
    plan.stream.lossPpm = link.lossPpm;
    plan.stream.paceNs = std::max({1LL, onTheWire(wireBytes), own});
    plan.stream.layout.fullWire = wireBytes;
    plan.stream.retransmitNs = 2 * link.latencyNs;
    return plan;
}

} // namespace sim
