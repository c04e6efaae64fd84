#pragma once

// One TCP connection and the request over it (a client's request and the
// server's answer, a body going one way), in closed form: planned once when
// the request starts (sim/tcp/TcpPath.h gives the path), then read at any
// moment from the clock, so that a request of a gigabyte costs what one of a
// kilobyte does.
//
// The timeline, L being the link's one-way latency:
// - address resolution (ARP or neighbour discovery) takes a round trip, 2L,
//   unless the sender's cache still holds the next hop;
// - the handshake takes a round trip, 2L: the request is Running from then;
// - the data segments follow each other one pace apart (the slowest of the
//   connection's share of its lines for a full segment with its headers, the
//   rate limit and the receive window per round trip; the share changes as
//   other connections come and go) and arrive L after they leave; the first
//   leaves once the request reached the sender (L after the handshake for a
//   download, at once for an upload);
// - each segment the link loses (drawn from the traffic seed, as for streams)
//   is retransmitted, which costs the stream one round trip;
// - a request by size has finished when its last segment arrived (for an
//   upload, once the server's answer came back, L later); one by duration when
//   the duration has passed since the handshake; a request without a body
//   one round trip after the handshake.
// - a client that stops closes at once and sends its FIN, which the server
//   receives a one-way trip later, answering and sending until then; a server
//   that resets closes at once, the client as the reset reaches it, sending
//   until then: what leaves an end counts there, what arrives after its
//   receiver closed is not received;
// - a connection nobody answers fails after its connection timeout
//   (ConnectionRequest::connectTimeoutNs); one to a host where nothing listens
//   is refused when the reset comes back, a round trip after the SYN left.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/tcp/TcpLineShares.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/LinkLoss.h"

namespace sim {

// How a stream's segments lie on the wire: each takes its own bytes' time.
// A pace is the time of `fullWire` bytes (a full segment with its headers,
// FCS, preamble and gap); the segments come in sessions of `perSession`, the
// last of each `lastWire` bytes on the wire, the others full (no sessions: all
// full). Without `fullWire` (0) each segment takes one pace.
struct WireLayout {
    long long fullWire = 0;
    long long perSession = 0;
    long long lastWire = 0;

    // The layout of sessions of `sessionBytes` of payload each, segments of
    // at most `segmentBytes` that take `fullWire` on the wire when full.
    static WireLayout Sessions(long long fullWire, long long segmentBytes, long long sessionBytes);
    // Wire bytes of the first `segments`, in units of `unit()`'s share: one
    // per byte, or one per segment without `fullWire`.
    traffic::Wide wireOf(long long segments) const;
    // The most segments whose wire bytes are at most `wire`.
    long long segmentsWithin(traffic::Wide wire) const;
    // The wire bytes a pace stands for.
    long long unit() const { return fullWire > 0 ? fullWire : 1; }
    // The time segments (`from`, `to`] take at `paceNs`, rounded up.
    traffic::Wide spanNs(long long from, long long to, long long paceNs) const;
};

// A change of a segment stream's pace at `atNs` of its data time: the
// segments after the first `fromSegment` (`fromLost` of them lost) go at
// `paceNs`, the first k of them done at startNs plus their wire time at that
// pace and their retransmissions. The segment on the wire then keeps the part
// of it that went out: `startNs` lies that part, at the new pace, before
// `atNs` (and where all of it went out, the segment is done when it would
// have been).
struct PaceStep {
    long long fromSegment = 0;
    long long fromLost = 0;
    traffic::Wide atNs = 0;
    traffic::Wide startNs = 0;
    long long paceNs = 1;
    // The lost among the first `fromSegment` + 1: whether the segment on the
    // wire at the change is one the link loses.
    long long nextLost = 0;
};

// A stream's changes of pace, oldest first. Every stream that shares a line
// gains one as each of the others comes or goes, all of them together: a
// deque grows without moving what it holds, where thousands of vectors would
// all be copied over at the same change.
using PaceSteps = std::deque<PaceStep>;

// A stream of data segments paced evenly, each lost one costing a
// retransmission; its pace may change as it goes (what the connections that
// share its lines leave it, sim/tcp/TcpLineShares.h).
struct SegmentStream {
    std::uint64_t seed = 0;
    std::uint64_t key = 0;
    int lossPpm = 0;
    // The pace of its first segments, in ns per full segment.
    long long paceNs = 1;
    WireLayout layout;
    long long retransmitNs = 0;
    // Its later paces, by start (shared by the copies of the stream); a change
    // while the segment of the one before is still on the wire takes that
    // one's place. The fastest of them (0: none).
    std::shared_ptr<const PaceSteps> laterPaces;
    long long fastestLaterNs = 0;
    // The pace of the last of them (0: none), read without reaching for them.
    long long latestPaceNs = 0;

    // Lost among the first `segments`.
    long long lostAmong(long long segments) const;
    // Lost among the segments `done` holds and the one after them: what the
    // latest change of pace recorded where it stood there, else counted.
    long long lostThrough(const traffic::LossPrefix& done) const;
    // The data time the first `segments` take: their pacing and retransmissions.
    traffic::Wide timeOf(long long segments) const;
    // The same for segments of which `lost` are lost.
    traffic::Wide timeOf(long long segments, long long lost) const;
    // From data time `atNs` on, the segments not done by then go at `paceNs`
    // (at least 1); the times of those done stay. Called at moments that never
    // go back; `done`, where the caller knows it, is what the stream delivered
    // by `atNs` (withinLost), and `nextLost` the lost among the segments to the
    // one after them (-1: not known), which spares counting them.
    void paceFrom(traffic::Wide atNs, long long paceNs, const traffic::LossPrefix* done = nullptr,
                  long long nextLost = -1);
    // The time segment `segment` (from 1) takes on the wire at the pace that
    // holds for it.
    traffic::Wide wireNsOf(long long segment) const;
    // The pace it goes at after its last change, and the fastest it went at.
    long long currentPaceNs() const;
    long long fastestPaceNs() const;
    // How many segments the data time `timeNs` delivers, at most `cap`.
    long long within(traffic::Wide timeNs, long long cap) const;
    // The same with the lost among them.
    traffic::LossPrefix withinLost(traffic::Wide timeNs, long long cap) const;
    // The longest prefix of at most `limit` segments that `fits(segments,
    // lost)` accepts (as traffic::LongestLossPrefix), with its losses: one
    // descent of the loss tree.
    template <typename Fits>
    traffic::LossPrefix longestPrefix(long long limit, Fits fits) const;

    // Above any count a stream reaches; the losses are counted up to here.
    static constexpr long long kMaxSegments = 1LL << 61;
};

template <typename Fits>
traffic::LossPrefix SegmentStream::longestPrefix(long long limit, Fits fits) const
{
    const traffic::LossPrefix counted =
        traffic::LongestLossPrefix(seed, key, lossPpm, std::min(limit, kMaxSegments), fits);
    if (counted.uses < kMaxSegments || limit <= kMaxSegments) {
        return counted;
    }
    // Further segments add no losses.
    long long low = kMaxSegments;
    long long high = limit;
    while (low < high) {
        const long long middle = low + (high - low + 1) / 2;
        if (fits(middle, counted.lost)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return {low, counted.lost};
}

enum class PathOutcome { Connected, Refused, TimedOut };

// What the network gives a connection: who answers and how fast.
struct TcpPathPlan {
    PathOutcome outcome = PathOutcome::TimedOut;
    long long oneWayNs = 0;
    // Address resolution before the first SYN; 0 with a fresh cache entry.
    long long resolveNs = 0;
    // For a failure: from the start to the error.
    long long failAfterNs = 0;
    // Payload bytes per segment, and the stream the data goes as.
    long long segmentBytes = 1460;
    SegmentStream stream;
    // What the connection's round trip measures: the link's latency both
    // ways and the time a full segment and its acknowledgement take on the
    // wire (Connected only).
    long long roundTripNs = 0;
    // What the data's share of its lines follows (sim/tcp/TcpLineShares.h;
    // Connected only): the lines it leaves and enters by, a full segment's
    // bytes on the wire, the pace the connection keeps by itself (its rate
    // limit, the receiver's window per round trip; 0: none). The stream starts
    // at the pace of a connection alone on its lines.
    std::vector<TcpLine> lines;
    long long wireBytes = 0;
    long long ownPaceNs = 0;
    // The listening server (Connected only).
    std::optional<Korbalux::RPC::RemoteId> listener;
    std::string localAddress;
};

// Where a request stands at a moment.
enum class TransferState { Connecting, Running, Finished, Stopped, Refused, TimedOut, Reset };

// What a request has carried by a moment: what the later TCP results report.
struct TransferCounters {
    long long dataSegments = 0;
    long long bytes = 0;
    long long retransmissions = 0;
    long long roundTripNs = 0;
    // -1 while not reached.
    long long connectedNs = -1;
    long long endNs = -1;
};

struct TcpTransfer {
    long long startNs = 0;
    TcpPathPlan path;
    // The server sends the body (a download); otherwise the client does (an
    // upload), unless there is none.
    bool download = true;
    bool hasBody = true;
    // Bytes, or nanoseconds after the handshake.
    bool bySize = true;
    long long value = 0;
    // The client stopped it; the server reset it.
    std::optional<long long> stopNs;
    std::optional<long long> resetNs;

    long long connectedNs() const;
    // When it ends by itself (finishes or fails).
    long long naturalEndNs() const;
    // When it ends, however, at the client (which then closes); none while it
    // may still run.
    std::optional<long long> endNs() const;
    // When the server closes its end: as the client's FIN reaches it, a
    // one-way trip after the end, or when it reset the connection. What
    // reaches an end after it closed is not received there.
    long long serverClosesNs() const;
    TransferState stateAt(long long nowNs) const;
    // Its times and what its body delivered to the receiver by `nowNs`
    // (receivedBy).
    TransferCounters countersAt(long long nowNs) const;
    // The body's data segments, their bytes and the lost among them: those
    // that left the sender by `nowNs`, and those that reached the receiver by
    // then. The sender sends until the plan's last segment left or it learned
    // that the connection ended (the client as it ends, the server as the
    // client's FIN reaches it or as it resets), so a segment that left stays
    // sent; one that reaches a receiver that closed is not received.
    TransferCounters sentBy(long long nowNs) const;
    TransferCounters receivedBy(long long nowNs) const;
    // The bytes of the body the plan carries when nothing cuts it short.
    long long plannedBodyBytes() const;
    // Whether the server has a session for it by `nowNs` (the handshake done).
    bool hasSessionAt(long long nowNs) const;
    // When its body's first segment starts to leave, from which on it takes
    // its share of its lines (Connected with a body only).
    long long dataStartNs() const;
    // Until when it holds that share: its end, or later while the server
    // still sends a body the client stopped.
    long long sharesUntilNs() const;
    // Whether it holds that share at any moment after `nowNs`.
    bool sharesAfter(long long nowNs) const;
    // From `atNs` on the body's segments go at `paceNs` (the ones that left
    // keep their times); nothing without a body.
    void repace(long long atNs, long long paceNs);
    // When the client sends the request's head (as the handshake ends) and
    // when it reaches the server; none where the client ended before the
    // handshake, or (arriving) where the server closed before it arrived.
    std::optional<long long> requestLeavesNs() const;
    std::optional<long long> requestArrivesNs() const;
    // When the server's answer (its first payload) leaves it: as the body's
    // first segment leaves for a download, once the whole body arrived for an
    // upload, as the request arrived without a body; none where the server
    // never sends it. When it reaches the client: none where the client ended
    // before.
    std::optional<long long> answerLeavesNs() const;
    std::optional<long long> answerArrivesNs() const;

    // When data segment `segment` (from 1) arrives: what the pace and the
    // losses before it give (Connected only).
    long long arrivalOf(long long segment) const;

private:
    long long firstArrivalBaseNs() const;
    // endNs, serverClosesNs and sendsUntilNs from the natural end (or the
    // end) they follow from.
    long long endFrom(long long naturalEnd) const;
    long long serverClosesFrom(long long end) const;
    long long sendsUntilFrom(long long naturalEnd, long long end) const;
    // The last moment the body's sender sends (see sentBy).
    long long sendsUntilNs() const;
    // The body's segments the plan delivers by `arrivalNs`, nothing cutting it short.
    TransferCounters deliveredBy(long long arrivalNs) const;
};

// Segments a body of `bytes` needs at `segmentBytes` each.
long long SegmentsFor(long long bytes, long long segmentBytes);

} // namespace sim
