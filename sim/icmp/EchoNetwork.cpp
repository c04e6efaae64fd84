#include "sim/icmp/EchoNetwork.h"

#include <algorithm>
#include <vector>

#include "sim/dhcp/DhcpNetwork.h"
#include "sim/handlers/Layer3Hosts.h"
#include "sim/objects/IPv4Objects.h"
#include "sim/objects/PortObject.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Host = Layer3Host<IPv4ProtocolObject>;

bool SameSubnet(const IPv4ProtocolObject& host, const IPv4Address& destination) {
    const std::uint32_t mask = IPv4Value(host.netmask);
    return (IPv4Value(host.ip) & mask) == (IPv4Value(destination) & mask);
}

// The host on the sender's segment holding `address`, the sender itself
// included; the first created when several do.
const Host* Holder(const std::vector<Host>& hosts, const IPv4Address& address) {
    const auto found =
        std::find_if(hosts.begin(), hosts.end(), [&](const Host& host) { return host.protocol.ip == address; });
    return found == hosts.end() ? nullptr : &*found;
}

bool IsSimulatedRouter(SimState& state, const Host& sender, const IPv4Address& address) {
    const DHCPv4ServerSettings& settings = state.dhcp().settings().v4;
    return state.dhcp().v4Pool(sender.port.segment()) != nullptr &&
           address == IPv4Address::FromString(settings.router);
}

// Counts `count` requests received and replies sent in every session of the port.
void CountAnswers(SimState& state, const PortObject& port, long long count) {
    for (const auto& child : port.children()) {
        if (EchoSessionObject* session = state.objects().find<EchoSessionObject>(child)) {
            session->counters.rxRequests += count;
            session->counters.txReplies += count;
        }
    }
}

// Whether the request is answered, counting the answer at its host.
bool Answer(SimState& state, const Host& sender, const IPv4Address& destination, long long count) {
    if (IPv4Value(sender.protocol.ip) == 0) {
        return false;
    }
    std::vector<Host> hosts{sender};
    for (const Host& peer : SegmentPeers(state, sender)) {
        hosts.push_back(peer);
    }
    if (!SameSubnet(sender.protocol, destination)) {
        // Routed: only the gateway itself answers.
        if (IPv4Value(sender.protocol.gateway) == 0 || destination != sender.protocol.gateway) {
            return false;
        }
    }
    if (const Host* holder = Holder(hosts, destination)) {
        CountAnswers(state, holder->port, count);
        return true;
    }
    return IsSimulatedRouter(state, sender, destination);
}

}  // namespace

void SendEchoRequests(SimState& state, EchoSessionObject& session, long long count) {
    if (count <= 0 || !session.destination) {
        return;
    }
    const Host sender = FindLayer3Host<IPv4ProtocolObject>(state, session.protocol);
    session.counters.txRequests += count;
    if (Answer(state, sender, *session.destination, count)) {
        session.counters.rxReplies += count;
    }
}

void CatchUpEchoLoops(SimState& state) {
    const long long nowNs = state.clock().nowNs();
    for (EchoSessionObject* session : state.objects().all<EchoSessionObject>()) {
        if (!session->loopRunning) {
            continue;
        }
        // The request at loopStartNs is the first; the interval is positive.
        const long long elapsed = std::max(0LL, nowNs - session->loopStartNs);
        const long long intervals = elapsed / session->loopIntervalNs;
        const long long due = intervals >= session->loopCount ? session->loopCount : intervals + 1;
        SendEchoRequests(state, *session, due - session->loopSent);
        session->loopSent = due;
        if (due >= session->loopCount) {
            session->loopRunning = false;
        }
    }
}

}  // namespace sim
