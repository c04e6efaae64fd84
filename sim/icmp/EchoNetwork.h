#pragma once

// Echo requests on the simulated IPv4 and IPv6 networks and who answers them.
//
// IPv4: a request reaches the host holding its destination address on the
// sender's segment and subnet, or, off the subnet, the sender's gateway, which
// answers only for its own address. The gateway is another host holding that
// address, or the simulated router at the DHCPv4 server's router address on a
// segment whose DHCPv4 server is on.
//
// IPv6: a request reaches the host on the sender's segment holding its
// destination among its addresses (manual, stateless, DHCP, link-local), or
// the simulated router at its link-local address while a router prefix is
// set. Nothing is routed further.
//
// A sender without an address (IPv6: before its stack is up), and a
// destination nobody holds, get no reply. Every echo session of the same
// family on the answering port counts the request received and the reply sent.
//
// An answered request and its reply are frames captures and packet dumps see
// (sim/icmp/EchoFrames.h), at the time the request went; one nobody answers
// has no next hop to go to and leaves no frame.
//
// Loops are not timed by events: the traffic engine brings them up to the
// clock at every move of it (the end of each slice of a delivery, so that
// their frames come a slice at a time), and each command of the families
// counts what they sent up to the clock's now (CatchUpEchoLoops). So a
// request is answered as its own moment finds the network: a command that
// changes an address, a segment or a port comes after the requests before it.
//
// Threads: the server's loop thread only.

#include "sim/SimState.h"
#include "sim/icmp/EchoSessionObject.h"

namespace sim {

// Sends `count` echo requests of `session`, the first at `firstNs` and one
// every `intervalNs` after it, and counts their replies.
template <typename Family>
void SendEchoRequests(SimState& state, BasicEchoSession<Family>& session, long long count, long long firstNs,
                      long long intervalNs);

// Counts, for every running loop of both families, the requests due by
// `untilNs` (a time before what was counted already counts nothing); a loop
// that has sent its count stops. Returns when the next request of a running
// loop goes (the largest long long when none runs).
long long CatchUpEchoLoops(SimState& state, long long untilNs);
// The same, up to the clock's now.
void CatchUpEchoLoops(SimState& state);

// The frames (requests and replies) that CatchUpEchoLoops up to `atNs` would
// hand to the frame watchers: those of the requests not yet counted, while
// someone watches them.
long long EchoLoopFramesDue(SimState& state, long long atNs);

} // namespace sim
