#include "sim/icmp/EchoNetwork.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "common/MACAddress.h"
#include "sim/dhcp/DhcpNetwork.h"
#include "sim/icmp/EchoFrames.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "sim/port/IPv6Settings.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::IPv6Address;
using V4Host = Layer3Host<IPv4ProtocolObject>;
using V6Host = Layer3Host<IPv6ProtocolObject>;

// Counts `count` requests received and replies sent in every session of the
// family on the port.
template <typename Family>
void CountAnswers(SimState& state, const PortObject& port, long long count)
{
    for (const auto& child : port.children()) {
        if (auto* session = state.objects().find<BasicEchoSession<Family>>(child)) {
            session->counters.rxRequests += count;
            session->counters.txReplies += count;
        }
    }
}

// The sender and the hosts that hear it, in creation order after the sender.
template <typename Protocol>
std::vector<Layer3Host<Protocol>> Segment(SimState& state, const Layer3Host<Protocol>& sender)
{
    std::vector<Layer3Host<Protocol>> hosts{sender};
    for (const Layer3Host<Protocol>& peer : SegmentPeers(state, sender)) {
        hosts.push_back(peer);
    }
    return hosts;
}

bool SameSubnet(const IPv4ProtocolObject& host, const IPv4Address& destination)
{
    const std::uint32_t mask = IPv4Value(host.netmask);
    return (IPv4Value(host.ip) & mask) == (IPv4Value(destination) & mask);
}

bool IsSimulatedRouter(SimState& state, const V4Host& sender, const IPv4Address& address)
{
    const DHCPv4ServerSettings& settings = state.family<DhcpNetwork>().settings().v4;
    return state.family<DhcpNetwork>().v4Pool(sender.port.segment()) != nullptr &&
           address == IPv4Address::FromString(settings.router);
}

// The simulated router, which answers for the addresses it holds.
ResolutionAnswer Router() { return {Korbalux::MACAddress::FromString(std::string(kIPv6RouterMac)), nullptr}; }

// Who answers the request: nobody without an address, off the subnet
// without the gateway, or when nobody holds the destination.
std::optional<ResolutionAnswer> Answer(SimState& state, const V4Host& sender, const IPv4Address& destination)
{
    if (IPv4Value(sender.protocol.ip) == 0) {
        return std::nullopt;
    }
    if (!SameSubnet(sender.protocol, destination)) {
        // Routed: only the gateway itself answers.
        if (IPv4Value(sender.protocol.gateway) == 0 || destination != sender.protocol.gateway) {
            return std::nullopt;
        }
    }
    const std::vector<V4Host> hosts = Segment(state, sender);
    const auto holder =
        std::find_if(hosts.begin(), hosts.end(), [&](const V4Host& host) { return host.protocol.ip == destination; });
    if (holder != hosts.end()) {
        return ResolutionAnswer{holder->port.macAddress(), &holder->port};
    }
    if (IsSimulatedRouter(state, sender, destination)) {
        return Router();
    }
    return std::nullopt;
}

// Whether the host answers for `address`: one of its addresses, the
// link-local one included, once its stack is up.
bool Holds(const V6Host& host, const IPv6Address& address)
{
    return HoldsIPv6Address(host.protocol, host.port.macAddress(), address);
}

bool IsSimulatedRouter(const SimState& state, const IPv6Address& address)
{
    return ParseIPv6RouterPrefix(state.settings<IPv6Settings>().routerPrefix) &&
           LinkLocalAddressFor(Korbalux::MACAddress::FromString(std::string(kIPv6RouterMac))) == address;
}

std::optional<ResolutionAnswer> Answer(SimState& state, const V6Host& sender, const IPv6Address& destination)
{
    if (!sender.protocol.stackUp) {
        return std::nullopt;
    }
    const std::vector<V6Host> hosts = Segment(state, sender);
    const auto holder =
        std::find_if(hosts.begin(), hosts.end(), [&](const V6Host& host) { return Holds(host, destination); });
    if (holder != hosts.end()) {
        return ResolutionAnswer{holder->port.macAddress(), &holder->port};
    }
    if (IsSimulatedRouter(state, destination)) {
        return Router();
    }
    return std::nullopt;
}

// The address the requests leave from.
IPv4Address SourceOf(const V4Host& sender) { return sender.protocol.ip; }

// The host's first address, else its link-local one.
IPv6Address SourceOf(const V6Host& sender)
{
    for (const std::vector<IPv6HostAddress>* list :
         {&sender.protocol.manual, &sender.protocol.stateless, &sender.protocol.dhcp}) {
        if (!list->empty()) {
            return list->front().address;
        }
    }
    return LinkLocalAddressFor(sender.port.macAddress());
}

// Requests of the session's running loop sent by `atNs`, the first at its start.
template <typename Family>
long long LoopRequestsBy(const BasicEchoSession<Family>& session, long long atNs)
{
    if (atNs < session.loopStartNs) {
        return 0;
    }
    // The interval is positive.
    const long long intervals = (atNs - session.loopStartNs) / session.loopIntervalNs;
    return intervals >= session.loopCount ? session.loopCount : intervals + 1;
}

// Returns when the next request of a running loop goes (the largest long
// long when none runs).
template <typename Family>
long long CatchUpLoops(SimState& state, long long untilNs)
{
    long long nextNs = std::numeric_limits<long long>::max();
    for (BasicEchoSession<Family>* session : state.objects().all<BasicEchoSession<Family>>()) {
        if (!session->loopRunning) {
            continue;
        }
        const long long due = LoopRequestsBy(*session, untilNs);
        if (due > session->loopSent) {
            SendEchoRequests(state, *session, due - session->loopSent,
                             session->loopStartNs + session->loopSent * session->loopIntervalNs,
                             session->loopIntervalNs);
            session->loopSent = due;
        }
        if (session->loopSent >= session->loopCount) {
            session->loopRunning = false;
            continue;
        }
        nextNs = std::min(nextNs, traffic::Clamp(traffic::Wide(session->loopStartNs) +
                                                 traffic::Wide(session->loopSent) * session->loopIntervalNs));
    }
    return nextNs;
}

// The frames the session's running loop would hand captures by `atNs` that it
// has not yet: a request and its reply each, while someone watches them.
template <typename Family>
long long LoopFramesDue(SimState& state, const BasicEchoSession<Family>& session, long long atNs)
{
    const long long due = LoopRequestsBy(session, atNs) - session.loopSent;
    if (!session.loopRunning || due <= 0 || !session.destination) {
        return 0;
    }
    const auto sender = FindLayer3Host<typename Family::Protocol>(state, session.protocol);
    const std::optional<ResolutionAnswer> answer = Answer(state, sender, *session.destination);
    return answer && EchoesWatched(state, sender.port, *answer, atNs) ? 2 * due : 0;
}

} // namespace

template <typename Family>
void SendEchoRequests(SimState& state, BasicEchoSession<Family>& session, long long count, long long firstNs,
                      long long intervalNs)
{
    if (count <= 0 || !session.destination) {
        return;
    }
    const auto sender = FindLayer3Host<typename Family::Protocol>(state, session.protocol);
    const long long firstSequence = session.requestsSent;
    session.requestsSent += count;
    session.counters.txRequests += count;
    if (const std::optional<ResolutionAnswer> answer = Answer(state, sender, *session.destination)) {
        if (answer->port != nullptr) {
            CountAnswers<Family>(state, *answer->port, count);
        }
        session.counters.rxReplies += count;
        RecordEchoes(state, session, sender.port, SourceOf(sender), *answer, count, firstNs, intervalNs, firstSequence);
    }
}

template void SendEchoRequests<IPv4Echo>(SimState&, BasicEchoSession<IPv4Echo>&, long long, long long, long long);
template void SendEchoRequests<IPv6Echo>(SimState&, BasicEchoSession<IPv6Echo>&, long long, long long, long long);

long long CatchUpEchoLoops(SimState& state, long long untilNs)
{
    return std::min(CatchUpLoops<IPv4Echo>(state, untilNs), CatchUpLoops<IPv6Echo>(state, untilNs));
}

void CatchUpEchoLoops(SimState& state) { CatchUpEchoLoops(state, state.clock().nowNs()); }

long long EchoLoopFramesDue(SimState& state, long long atNs)
{
    long long frames = 0;
    for (const auto* session : state.objects().all<BasicEchoSession<IPv4Echo>>()) {
        frames += LoopFramesDue(state, *session, atNs);
    }
    for (const auto* session : state.objects().all<BasicEchoSession<IPv6Echo>>()) {
        frames += LoopFramesDue(state, *session, atNs);
    }
    return frames;
}

} // namespace sim
