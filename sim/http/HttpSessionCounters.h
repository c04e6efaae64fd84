#pragma once

// The HTTP counters of one end of a single-request HTTP connection at a
// moment, from its closed-form plan (sim/tcp/TcpTransfer.h), as
// "HTTP.SessionInfo.GetCumulativeSnapshot" and its history report them.
//
// The request's head (sim/http/HttpObjects.h: HttpClientObject::requestHead)
// leaves the client when the connection is established and reaches the server
// a one-way trip later. The answer's head (HttpAnswerHead) leaves the server
// as TcpTransfer::answerLeavesNs says: as the first segment of a body it
// sends (a download) leaves, when the whole body the client sends arrived, as
// the request arrived without a body. Each end counts a head or body segment
// as it left (sender) or arrived (receiver), the latter only while that end
// was open, as the TCP counters do: what was on its way when the connection
// ended stays counted where it left and is not counted where it would have
// arrived.
//
// With latency measurement on, every body segment that arrived is a latency
// sample: the link's latency on average, half its jitter less and more at
// the extremes, the jitter the link's, that jitter the widest the link had
// between the first sample's arrival and the latest one's (sim/traffic/
// LinkHistory.h), so that a later change of the link moves none of them.
//
// Threads: the server's loop thread only.

#include <string>

#include "sim/tcp/TcpTransfer.h"
#include "sim/traffic/LinkHistory.h"

namespace sim {

// Times in ns (0 before the event), bytes.
struct HttpSessionTotals {
    long long firstReceivedNs = 0;
    long long lastReceivedNs = 0;
    long long firstSentNs = 0;
    long long lastSentNs = 0;
    long long rxHeaderBytes = 0;
    long long rxPayloadBytes = 0;
    long long txHeaderBytes = 0;
    long long txPayloadBytes = 0;
    long long latencySamples = 0;
    long long latencyAverageNs = 0;
    long long latencyMinimumNs = 0;
    long long latencyMaximumNs = 0;
    long long jitterNs = 0;
};

// The answer's head as the server sends it: "HTTP/1.1 200 OK" and the content
// length of the whole body; for a download by duration, whose length is not
// known when the server answers, "Connection: close" instead (the body ends
// with the connection).
std::string HttpAnswerHead(const TcpTransfer& transfer);

// The totals at `nowNs` of the client's end (`clientSide`) or the server's;
// `links` is the link's past.
HttpSessionTotals HttpSessionTotalsAt(const TcpTransfer& transfer, bool clientSide, long long requestHeadBytes,
                                      const LinkHistory& links, bool latencyEnabled, long long nowNs);

} // namespace sim
