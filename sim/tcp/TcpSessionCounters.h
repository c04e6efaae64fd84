#pragma once

// The TCP counters of one end of a connection planned in closed form
// (sim/tcp/TcpTransfer.h) at a moment: what
// "TCP.SessionInfo.GetCumulativeSnapshot" and its history report.
//
// The exchange, L being the link's one-way latency: the client's SYN leaves
// once the address is resolved and reaches the server L later, whose SYN-ACK
// is back at the client L after that (the client is established); the
// client's ACK goes with the request (one segment carrying the request's
// header) and establishes the server L later. The data segments then go as
// the plan paces them, each acknowledged by one ACK on arrival; a segment the
// link lost is sent again (a fast retransmission) and makes the segments
// after it arrive out of order. The answer's header goes in a segment of its
// own when TcpTransfer::answerLeavesNs says. When the request ends (finished or stopped)
// the client sends its FIN, the server answers with its own on arrival, and
// the client's last ACK closes the server L later. Each end counts what it
// sent as it left and what it received as it arrived while the end was open
// (TcpTransfer::sentBy, receivedBy): a count never goes back, and a segment
// still on its way when the connection ended stays counted where it left.
//
// Segments carry a 20-byte TCP header, the SYNs 32 (their options). Windows
// are the ends' configured receive windows (scaled when both scale); the
// sender's congestion window grows by a segment per acknowledged segment from
// its initial window (RFC 5681: 4380 bytes at most, or 2 to 4 segments) up to
// the slow-start threshold, then a segment per window, and halves (as does the
// threshold) at every retransmission; the receiver's stays at its initial
// window. Round-trip times are the path's (TcpPathPlan::roundTripNs): the
// mean its round trip, the extremes as RoundTripsOf gives them for the
// widest jitter the link had while the end measured them (from its first
// round trip to the last segment it received by the moment), so that a
// later change of the link moves none of them.
//
// Threads: the server's loop thread only.

#include "communication/commands/TCPSessionInfo.h"
#include "sim/tcp/TcpOptions.h"
#include "sim/tcp/TcpTransfer.h"
#include "sim/traffic/LinkHistory.h"

namespace sim {

struct TcpEnds {
    // The end the counters are of: the client, or the server it reached.
    bool clientSide = true;
    const TcpOptions* client = nullptr;
    const TcpOptions* server = nullptr;
    // Bytes of the request's header, the client's first payload, and of the
    // answer's, the server's first (TcpTransfer::answerLeavesNs).
    long long requestBytes = 0;
    long long answerBytes = 0;
};

// Counters at `nowNs` of the connection `transfer`, for the end `ends` names;
// `links` is the link's past, `firstNs` the moment of the session's first
// result, `intervalNs` the history's sampling interval. Every counter is
// present, also before the connection began (counts 0, times 0).
Korbalux::Communication::TCP::SessionInfo::Counters TcpCountersAt(const TcpTransfer& transfer, const TcpEnds& ends,
                                                                  const LinkHistory& links, long long nowNs,
                                                                  long long firstNs, long long intervalNs);

// The shortest and longest round trip of a connection over `path` while the
// link's jitter was at most `jitterNs`: each way is delayed within the path's
// one-way latency plus or minus half the jitter, the spread narrowed where
// that would go below 0 (sim/traffic/Delivery.h), so neither is below the
// time the segments take on the wire.
struct RoundTripExtremes {
    long long minimumNs = 0;
    long long maximumNs = 0;
};
RoundTripExtremes RoundTripsOf(const TcpPathPlan& path, long long jitterNs);

// The connection's state at `nowNs` for that end, as the server numbers it.
Korbalux::Communication::TCP::SessionInfo::ConnectionState TcpStateAt(const TcpTransfer& transfer, bool clientSide,
                                                                      long long nowNs);

// What lies between two cumulative counter sets: the counts (segments, SYNs
// and FINs, retransmissions) and bytes subtracted, windows, times and the
// state as `later` has them.
Korbalux::Communication::TCP::SessionInfo::Counters TcpCountersBetween(
    const Korbalux::Communication::TCP::SessionInfo::Counters& later,
    const Korbalux::Communication::TCP::SessionInfo::Counters& earlier);

} // namespace sim
