#pragma once

// What each end of a multi-session HTTP flow did by a moment, as its results
// report it (sim/http/HttpMultiResults.cpp): the flow's counters
// (sim/http/HttpFlowCounters.h) as HTTP and TCP count them, one direction at a
// time.
//
// The direction that carries the bodies (towards the client for GET, towards
// the server for PUT and POST) counts the body bytes as HTTP bytes and its data
// segments with their TCP headers as TCP bytes; the sender also counts its
// retransmitted segments. Each session's request head counts towards the
// server, the answer's head towards the client, each in a segment of its own.
// TCP counts besides the segments without HTTP bytes (handshakes,
// acknowledgements, closes: sim/http/HttpFlowControl.h), each with its TCP
// header, a SYN with its options, as a single request's TCP view counts them.
// The HTTP times span from the first head or body segment that left (or
// arrived) to the latest; the TCP times from the first segment to the latest.
//
// Threads: the server's loop thread only.

#include "sim/http/HttpFlow.h"
#include "sim/tcp/TcpSessionCounters.h"
#include "sim/traffic/LinkHistory.h"

namespace sim {

// One direction of one end: its HTTP bytes and when the first and the latest
// of them went, and its TCP segments and bytes (headers included) and when the
// first and the latest of those went (ns on the server's clock; 0: none).
struct FlowEnd {
    long long bytes = 0;
    long long firstNs = 0;
    long long lastNs = 0;
    long long segments = 0;
    long long tcpBytes = 0;
    long long tcpFirstNs = 0;
    long long tcpLastNs = 0;
};

// Adds what `end` did to `into`: counts summed, the earliest first time and
// the latest last time kept.
void AddFlowEnd(FlowEnd& into, const FlowEnd& end);

struct FlowTotals {
    FlowEnd rx;
    FlowEnd tx;
    FlowCounters counters;
    // 0 while no round trip was measured.
    long long roundTripNs = 0;
    RoundTripExtremes roundTrips;
    bool refused = false;
};

// What `flow` did as `counters` say (its counters at a moment), as its client
// (`clientSide`) or its server counts it; `requestHeadBytes`: the bytes of
// each session's request head; `links`: the link's past, whose widest jitter
// while that end received spreads its round trips.
FlowTotals FlowTotalsOf(const HttpFlow& flow, const FlowCounters& counters, bool clientSide, long long requestHeadBytes,
                        const LinkHistory& links);

// Adds a flow's round trips to `into`'s: the longest mean and maximum, the
// shortest minimum, of the flows that measured one.
void AddFlowRoundTrips(FlowTotals& into, const FlowTotals& flow);

} // namespace sim
