#pragma once

// How the TCP connections whose data crosses the same line share its speed.
//
// A line is one direction of a traffic interface: what its ports send, or
// what they receive. Each connection's data leaves by the sender's line and
// enters by the receiver's (a client that is no port, a device's, crosses only
// the server's). The connections of a line share its speed max-min fairly: each
// gets an equal share, and what a connection leaves unused (held back by its
// own pace: its rate limit, the receiver's window per round trip, or a slower
// line at its other end) goes to the others. So the connections of a line
// never carry more than its speed together, and one alone gets all of it.
//
// Rates count the wire's bytes: a full segment with its headers, FCS,
// preamble and gap.
//
// Threads: any; plain values.

#include <cstdint>
#include <vector>

#include "rpc/RemoteId.h"

namespace sim {

// One direction of a traffic interface.
struct TcpLine {
    Korbalux::RPC::RemoteId interface;
    // What the interface's ports send; otherwise what they receive.
    bool transmit = true;
    long long speedBps = 0;

    friend bool operator<(const TcpLine& a, const TcpLine& b)
    {
        return a.interface < b.interface || (a.interface == b.interface && a.transmit < b.transmit);
    }
};

// What connections that go alike ask of the lines their data crosses.
struct LineDemand {
    // One or two lines, each of its own interface and direction.
    std::vector<TcpLine> lines;
    // Connections that carry data at once, each with an equal claim.
    long long connections = 1;
    // Bytes of a full segment on the wire.
    long long wireBytes = 0;
    // The pace a connection keeps at most by itself, in ns per segment; 0: none.
    long long ownPaceNs = 0;
};

// The pace of each demand's connections, in ns per full segment (at least
// its own pace, at least 1), in the demands' order. Where a line's connections
// share nothing but its speed the pace is exact: the wire time of a segment at
// the line's speed times the connections, rounded up.
std::vector<long long> SharedPaces(const std::vector<LineDemand>& demands);

} // namespace sim
