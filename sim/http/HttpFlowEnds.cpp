/*
 * Turns the counters of one flow into the HTTP and TCP bytes, segments and times that its client
 * or its server reports. FlowTotalsOf builds one FlowEnd for the heads, one for the control
 * segments and one for the bodies, and AddFlowEnd merges them into rx or tx. Round trips come
 * last, because their spread is read over the time span the merged rx covers. Products and sums
 * are formed in Wide and brought back through Clamp, so large claimed counts do not wrap.
 */
#include "sim/http/HttpFlowEnds.h"

#include <algorithm>

#include "sim/http/HttpTraffic.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using traffic::Clamp;
using traffic::Wide;

constexpr long long kFlowTcpHeaderBytes = 20;
// A SYN's options (MSS, window scale, SACK permitted, padding), as a single
// request's TCP view counts them.
constexpr long long kFlowSynOptionBytes = 12;

// `count` heads of `headBytes` each, each in a segment of its own.
FlowEnd HeadsOf(long long count, long long headBytes, long long firstNs, long long lastNs)
{
    // A head is its segment's whole payload, so the HTTP and TCP times are the same: 3 heads of
    // 100 bytes give 300 HTTP bytes, 3 segments and 360 TCP bytes.
    return {Clamp(Wide(count) * headBytes),
            firstNs,
            lastNs,
            count,
            Clamp(Wide(count) * (headBytes + kFlowTcpHeaderBytes)),
            firstNs,
            lastNs};
}

FlowEnd ControlOf(const FlowControlSegments& control)
{
    // Zero HTTP bytes make AddFlowEnd leave the HTTP times alone. 5 segments, 2 of them SYNs, give
    // 5 * 20 + 2 * 12 = 124 TCP bytes.
    return {0,
            0,
            0,
            control.segments,
            Clamp(Wide(control.segments) * kFlowTcpHeaderBytes + Wide(control.syns) * kFlowSynOptionBytes),
            control.firstNs,
            control.lastNs};
}

// A 0 in an empty total means no time yet; taking the minimum with it would hold the first time at
// 0.
void AddEarliest(long long& into, bool empty, long long first) { into = empty ? first : std::min(into, first); }

} // namespace

void AddFlowEnd(FlowEnd& into, const FlowEnd& end)
{
    // HTTP and TCP are guarded apart, so the unset 0 times of a part without bytes or segments
    // never count as its earliest.
    if (end.bytes > 0) {
        // Must come before the bytes are raised: into.bytes == 0 is the test for an empty total.
        AddEarliest(into.firstNs, into.bytes == 0, end.firstNs);
        into.lastNs = std::max(into.lastNs, end.lastNs);
        into.bytes = Clamp(Wide(into.bytes) + end.bytes);
    }
    if (end.segments > 0) {
        AddEarliest(into.tcpFirstNs, into.segments == 0, end.tcpFirstNs);
        into.tcpLastNs = std::max(into.tcpLastNs, end.tcpLastNs);
        into.segments = Clamp(Wide(into.segments) + end.segments);
        into.tcpBytes = Clamp(Wide(into.tcpBytes) + end.tcpBytes);
    }
}

FlowTotals FlowTotalsOf(const HttpFlow& flow, const FlowCounters& counters, bool clientSide, long long requestHeadBytes,
                        const LinkHistory& links)
{
    FlowTotals totals;
    totals.counters = counters;
    totals.roundTripNs = counters.roundTripNs;
    totals.refused = flow.plan().outcome == PathOutcome::Refused;
    const FlowCounters& c = counters;
    const long long answerHeadBytes = static_cast<long long>(HttpAnswerHead(flow).size());
    if (clientSide) {
        AddFlowEnd(totals.tx, HeadsOf(c.requestsSent, requestHeadBytes, c.firstRequestSentNs, c.lastRequestSentNs));
        AddFlowEnd(totals.rx,
                   HeadsOf(c.answersReceived, answerHeadBytes, c.firstAnswerReceivedNs, c.lastAnswerReceivedNs));
        AddFlowEnd(totals.tx, ControlOf(c.clientSent));
        AddFlowEnd(totals.rx, ControlOf(c.clientReceived));
    } else {
        AddFlowEnd(totals.rx,
                   HeadsOf(c.requestsReceived, requestHeadBytes, c.firstRequestReceivedNs, c.lastRequestReceivedNs));
        AddFlowEnd(totals.tx, HeadsOf(c.answersSent, answerHeadBytes, c.firstAnswerSentNs, c.lastAnswerSentNs));
        AddFlowEnd(totals.rx, ControlOf(c.serverReceived));
        AddFlowEnd(totals.tx, ControlOf(c.serverSent));
    }
    // The client receives what a GET downloads; the server what a PUT uploads.
    if (clientSide == flow.download()) {
        AddFlowEnd(totals.rx, {c.bytes, c.firstBodyReceivedNs, c.lastBodyReceivedNs, c.dataSegments,
                               Clamp(Wide(c.bytes) + Wide(c.dataSegments) * kFlowTcpHeaderBytes), c.firstBodyReceivedNs,
                               c.lastBodyReceivedNs});
    } else {
        // Retransmissions add segments and TCP bytes but no HTTP bytes, each counted as a full
        // segment. With 1460-byte segments, 10000 bytes in 7 segments and 1 retransmission give 8
        // segments and 10000 + 140 + 1480 = 11620 TCP bytes.
        AddFlowEnd(totals.tx,
                   {c.sentBytes, c.firstBodySentNs, c.lastBodySentNs, Clamp(Wide(c.sentSegments) + c.retransmissions),
                    Clamp(Wide(c.sentBytes) + Wide(c.sentSegments) * kFlowTcpHeaderBytes +
                          Wide(c.retransmissions) * (kFlowTcpHeaderBytes + flow.plan().segmentBytes)),
                    c.firstBodySentNs, c.lastBodySentNs});
    }
    // Needs rx complete, control segments and bodies included, since its TCP times bound the
    // jitter looked up.
    if (totals.roundTripNs > 0) {
        totals.roundTrips = RoundTripsOf(flow.plan(), links.widestJitterNs(totals.rx.tcpFirstNs, totals.rx.tcpLastNs));
    }
    return totals;
}

void AddFlowRoundTrips(FlowTotals& into, const FlowTotals& flow)
{
    if (flow.roundTripNs == 0) {
        return;
    }
    // A mean of 0 in the total marks that no flow was added yet, so the minimum is taken over as
    // it is; roundTripNs must therefore be raised last.
    into.roundTrips.minimumNs = into.roundTripNs == 0 ? flow.roundTrips.minimumNs
                                                      : std::min(into.roundTrips.minimumNs, flow.roundTrips.minimumNs);
    into.roundTrips.maximumNs = std::max(into.roundTrips.maximumNs, flow.roundTrips.maximumNs);
    into.roundTripNs = std::max(into.roundTripNs, flow.roundTripNs);
}

} // namespace sim
