#pragma once

// How a connection from a port reaches an address and TCP port on the
// simulated network, and how fast its data can go.
//
// The client's port needs the layer 3 of the address's family. The address is
// reached as echo requests are (sim/icmp/EchoNetwork.h): on the client's
// segment (equal VLAN id stacks), directly inside its IPv4 subnet or through
// its gateway, which is reached only for its own address; IPv6 on the segment.
// Resolution goes through the client's ARP or neighbour cache at the
// connection's start (sim/port/ResolutionCache.h): an answer serves from its
// arrival; before it, a connection waits for the answer on its way; a miss
// costs a round trip and fills the cache. Nobody holding the address: the SYNs go
// unanswered and the connection times out (after the request's
// connectTimeoutNs). A host without a running listener on the TCP port
// (sim/tcp/TcpListener.h): refused.
//
// The data's pace is the slowest of: a full segment with its Ethernet, VLAN,
// IP and TCP headers (and the 24 bytes of FCS, preamble and gap) at the
// connection's share of the lines it crosses (the sender's interface sending,
// the receiver's receiving; all of the slower one for a connection alone,
// sim/tcp/TcpLineShares.h); the rate limit; the receiver's window per round
// trip. The plan holds the pace of a connection alone; what its lines'
// other connections leave it is for the caller to apply (TcpTransfer::repace).
// Its stream's segments are full (WireLayout); a shorter one takes its own
// bytes' part of the pace, as the caller lays its bodies out. A segment carries at most both ends'
// segment sizes and what both ports' MDLs leave after the headers. A round trip is the link's latency both ways and the
// time a full segment and its acknowledgement (a frame of the least size) take at the slower interface's speed, so that
// it is never 0 where the link adds no latency.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>

#include "sim/SimState.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpOptions.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

struct ConnectionRequest {
    // The client's port; none for a client that is no port (a device's),
    // which connects from `clientAddress` and reaches any port holding the
    // IPv4 address directly, at the server port's speed.
    const PortObject* clientPort = nullptr;
    std::string clientAddress;
    std::string address;
    std::int32_t remotePort = 80;
    const TcpOptions* clientTcp = nullptr;
    // Bytes per second; 0: none.
    long long rateLimit = 0;
    // Whether the server's window or the client's paces the data.
    bool download = true;
    long long startNs = 0;
    // The hash key of the connection's losses.
    std::uint64_t key = 0;
    // How long a connection nobody answers tries, in ns.
    long long connectTimeoutNs = 0;
};

// Throws IncompleteConfig when the client's port has no layer 3 of the
// address's family (or no address of its own yet), InvalidDestination for an
// address that is none or one nobody can hold.
TcpPathPlan PlanConnection(SimState& state, const ConnectionRequest& request);

// Whether `address` is an address text of either family.
bool IsAddressText(const std::string& address);

// The address a port's connections leave from: its IPv4 address, or the first
// of its IPv6 addresses (manual, stateless, DHCP, then link-local); 0.0.0.0
// without a layer 3.
std::string LocalAddressOf(SimState& state, const PortObject& port);

} // namespace sim
