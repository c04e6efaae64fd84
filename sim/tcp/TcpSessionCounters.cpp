/*
 * Computes what one end of a simulated TCP connection would report at a given moment. Nothing
 * accumulates between calls: the state and the counters are derived afresh from the transfer's
 * plan and the time asked for. TcpCountersAt books each handshake, request, answer, body and
 * closing step whose moment has come, then derives windows and round-trip figures from those
 * totals and takes the state from TcpStateAt for the same moment. TcpCountersBetween turns two
 * such snapshots into the figures of an interval. The first two need a transfer whose end is
 * known.
 */
#include "sim/tcp/TcpSessionCounters.h"

#include <algorithm>
#include <optional>

#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::Communication::TCP::SessionInfo::ConnectionState;
using Korbalux::Communication::TCP::SessionInfo::CounterId;
using Korbalux::Communication::TCP::SessionInfo::Counters;

// The TCP header alone, without IP or Ethernet. A SYN counts 20 + 12 = 32 bytes.
constexpr long long kHeaderBytes = 20;
// MSS, window scale, SACK permitted and their padding.
constexpr long long kSynOptionBytes = 12;
// Caps the modelled congestion window at the same 2^30 that TcpOptions::receiveWindow uses.
constexpr long long kLargestWindow = 1LL << 30;

// What one end has done by a moment.
struct EndEvents {
    long long txSegments = 0;
    long long rxSegments = 0;
    long long txSyns = 0;
    long long rxSyns = 0;
    // Both times stay 0 until something has been sent or received.
    long long lastTxNs = 0;
    long long lastRxNs = 0;
};

// Books a group of segments as a whole once its moment has come, and ignores an empty group, whose
// time may mean nothing. Taking the maximum lets steps be booked in any order.
void Sent(EndEvents& end, long long count, long long atNs, long long nowNs)
{
    if (count > 0 && atNs <= nowNs) {
        end.txSegments += count;
        end.lastTxNs = std::max(end.lastTxNs, atNs);
    }
}

void Received(EndEvents& end, long long count, long long atNs, long long nowNs)
{
    if (count > 0 && atNs <= nowNs) {
        end.rxSegments += count;
        end.lastRxNs = std::max(end.lastRxNs, atNs);
    }
}

} // namespace

RoundTripExtremes RoundTripsOf(const TcpPathPlan& path, long long jitterNs)
{
    // Jitter is capped at the link's share of the round trip, so the minimum cannot fall below the
    // time the segments take on the wire. With 1 ms one way, a round trip of 2.1 ms and 5 ms of
    // jitter, the spread is 2 ms and the extremes are 0.1 and 4.1 ms.
    const long long spread = std::min(jitterNs, 2 * path.oneWayNs);
    return {path.roundTripNs - spread, path.roundTripNs + spread};
}

ConnectionState TcpStateAt(const TcpTransfer& transfer, bool clientSide, long long nowNs)
{
    // `trips` one-way trips after `atNs`: an end the plan never reaches (the
    // largest time) stays out of reach.
    const auto after = [oneWay = transfer.path.oneWayNs](long long atNs, int trips) {
        return traffic::Clamp(traffic::Wide(atNs) + traffic::Wide(trips) * oneWay);
    };
    const long long synSent = transfer.startNs + transfer.path.resolveNs;
    // Dereferenced unchecked: the transfer must have an end, even if that is the largest time.
    const long long end = *transfer.endNs();
    if (transfer.path.outcome != PathOutcome::Connected) {
        // The server's end stays in Listen whether the connection was refused or timed out; only
        // the client's end shows the attempt.
        if (!clientSide) {
            return ConnectionState::Listen;
        }
        return nowNs < end ? ConnectionState::SynSent : ConnectionState::Closed;
    }
    const long long connected = transfer.connectedNs();
    if (clientSide) {
        if (end < connected) {
            // Ended before the handshake did: the SYN-ACK finds it gone.
            return nowNs < end ? ConnectionState::SynSent : ConnectionState::Closed;
        }
        if (nowNs < connected) {
            return ConnectionState::SynSent;
        }
        if (nowNs < end) {
            return ConnectionState::Established;
        }
        // The client closes first, and the server's FIN is back two trips later. TimeWait is then
        // its last state; it does not go on to Closed.
        return nowNs < after(end, 2) ? ConnectionState::FinWait1 : ConnectionState::TimeWait;
    }
    // The server sees each step one trip after the client made it. With 5 ms one way and an end at
    // 100 ms, it stays Established until 105 ms and in LastAck until 115 ms, while the client
    // enters TimeWait at 110 ms.
    if (nowNs < after(synSent, 1)) {
        return ConnectionState::Listen;
    }
    if (nowNs < after(connected, 1)) {
        return ConnectionState::SynReceived;
    }
    if (nowNs < after(end, 1)) {
        return ConnectionState::Established;
    }
    return nowNs < after(end, 3) ? ConnectionState::LastAck : ConnectionState::Closed;
}

// Both ends' options must be set whichever side is asked about, since window scaling applies only
// when both offer it.
Counters TcpCountersAt(const TcpTransfer& transfer, const TcpEnds& ends, const LinkHistory& links, long long nowNs,
                       long long firstNs, long long intervalNs)
{
    const TcpPathPlan& path = transfer.path;
    const long long oneWay = path.oneWayNs;
    const bool client = ends.clientSide;
    const TcpOptions& own = client ? *ends.client : *ends.server;
    const TcpOptions& peer = client ? *ends.server : *ends.client;
    const bool bothScale = ends.client->windowScaling && ends.server->windowScaling;
    const long long mss = path.segmentBytes;
    const long long synSent = transfer.startNs + path.resolveNs;
    const bool connectedPath = path.outcome == PathOutcome::Connected;
    const long long connected = transfer.connectedNs();
    const long long end = *transfer.endNs();
    // The same condition as in TcpStateAt: a transfer that ended before its handshake completed
    // has no closing exchange.
    const bool ended = connectedPath && nowNs >= end && connected <= end;
    // This end sends the body.
    const bool sender = transfer.hasBody && (client != transfer.download);

    EndEvents events;
    long long txPayload = 0;
    long long rxPayload = 0;
    long long outOfOrder = 0;
    long long retransmissions = 0;
    long long sentSegments = 0;
    long long ackedSegments = 0;
    long long timeSynSent = 0, timeSynReceived = 0, timeEstablished = 0, timeFinSent = 0, timeFinReceived = 0;
    long long finsSent = 0, finsReceived = 0;

    const auto arrivalOf = [&](long long segment) { return transfer.arrivalOf(segment); };
    const std::optional<long long> requestLeaves = transfer.requestLeavesNs();

    // A client that ended before its SYN left sends none; one that ended
    // before the SYN-ACK came back takes neither it nor the request further.
    if (client && synSent <= end) {
        Sent(events, 1, synSent, nowNs);
        if (nowNs >= synSent) {
            timeSynSent = synSent;
            events.txSyns = 1;
        }
    }
    // A path that was refused or timed out books nothing further, so its client shows at most one
    // SYN and its server no segments.
    if (connectedPath) {
        // The handshake and the request.
        if (client && requestLeaves) {
            Received(events, 1, connected, nowNs);
            if (nowNs >= connected) {
                timeSynReceived = connected;
                events.rxSyns = 1;
            }
            // The request also stands for the handshake's last acknowledgement; no bare one is
            // booked at either end.
            Sent(events, 1, *requestLeaves, nowNs);
            if (nowNs >= *requestLeaves) {
                txPayload += ends.requestBytes;
                // Set only once the request has left, so between the SYN-ACK and that moment it is
                // still 0. The round-trip figures below allow for this gap.
                timeEstablished = connected;
            }
        } else if (!client) {
            const long long synAt = synSent + oneWay;
            Received(events, 1, synAt, nowNs);
            // The SYN-ACK leaves at the instant the SYN arrives, so both carry the same time.
            Sent(events, 1, synAt, nowNs);
            if (nowNs >= synAt) {
                timeSynReceived = synAt;
                timeSynSent = synAt;
                events.rxSyns = 1;
                events.txSyns = 1;
            }
            if (const std::optional<long long> requestAt = transfer.requestArrivesNs()) {
                Received(events, 1, *requestAt, nowNs);
                if (nowNs >= *requestAt) {
                    rxPayload += ends.requestBytes;
                    timeEstablished = *requestAt;
                }
            }
        }

        // The answer's header: sent as it leaves the server, received as it
        // reaches a client still open.
        if (const std::optional<long long> at = client ? transfer.answerArrivesNs() : transfer.answerLeavesNs()) {
            if (client) {
                Received(events, 1, *at, nowNs);
            } else {
                Sent(events, 1, *at, nowNs);
            }
            if (nowNs >= *at) {
                (client ? rxPayload : txPayload) += ends.answerBytes;
            }
        }

        // The body: what left by now, what arrived by now and what the
        // acknowledgements (one per segment, sent on its arrival) reported
        // back a one-way trip later.
        if (sender) {
            const TransferCounters left = transfer.sentBy(nowNs);
            // An acknowledgement needs one trip back: at 50 ms with 5 ms one way, only segments
            // that arrived by 45 ms count as acknowledged.
            const TransferCounters acknowledged = transfer.receivedBy(nowNs - oneWay);
            sentSegments = left.dataSegments;
            ackedSegments = acknowledged.dataSegments;
            retransmissions = left.retransmissions;
            Sent(events, sentSegments + retransmissions, arrivalOf(sentSegments) - oneWay, nowNs);
            // Each retransmission counts as a full segment of payload. With 10 segments of 1460
            // bytes and 2 retransmissions, that is 14600 + 2920 = 17520 bytes.
            txPayload += left.bytes + retransmissions * mss;
            Received(events, ackedSegments, arrivalOf(ackedSegments) + oneWay, nowNs);
        } else if (transfer.hasBody) {
            const TransferCounters arrived = transfer.receivedBy(nowNs);
            Received(events, arrived.dataSegments, arrivalOf(arrived.dataSegments), nowNs);
            rxPayload += arrived.bytes;
            // The receiver counts each retransmission that has arrived as one segment out of
            // order.
            outOfOrder = arrived.retransmissions;
            Sent(events, arrived.dataSegments, arrivalOf(arrived.dataSegments), nowNs);
        }

        // The closing exchange.
        if (ended) {
            // Times of the closing exchange as this end sees them. With an end at 100 ms and 5 ms
            // one way, the client's FIN leaves at 100, the server receives it and sends its own at
            // 105, the client acknowledges that at 110, and the acknowledgement arrives at 115.
            const long long finOut = client ? end : end + oneWay;
            const long long finIn = client ? end + 2 * oneWay : end + oneWay;
            const long long lastAck = client ? end + 2 * oneWay : end + 3 * oneWay;
            Sent(events, 1, finOut, nowNs);
            Received(events, 1, finIn, nowNs);
            timeFinSent = finOut;
            finsSent = 1;
            if (nowNs >= finIn) {
                timeFinReceived = finIn;
                finsReceived = 1;
            }
            if (client) {
                Sent(events, 1, lastAck, nowNs);
            } else {
                Received(events, 1, lastAck, nowNs);
            }
        }
    }

    // Windows.
    const long long peerWindow = peer.receiveWindow(bothScale);
    // Between two and four segments, with 4380 bytes as the middle value: segments of 536 bytes
    // give 2144, of 1460 give 4380 and of 9000 give 18000.
    const long long initialWindow = std::min(4 * mss, std::max(2 * mss, 4380LL));
    const long long threshold = own.slowStartThreshold;
    // An end that sends no body keeps this initial window.
    long long grown = initialWindow;
    if (sender) {
        // Slow start adds one segment per acknowledged segment. It is computed in the wide type,
        // since the product could exceed 64 bits.
        const traffic::Wide slowStart = traffic::Wide(initialWindow) + traffic::Wide(ackedSegments) * mss;
        if (slowStart <= threshold || threshold <= initialWindow) {
            grown = traffic::Clamp(std::min<traffic::Wide>(slowStart, kLargestWindow));
        } else {
            // Here the threshold lies above the initial window and slow start has passed it, so
            // `beyond` is at least 1. With segments of 1460, a threshold of 65535 and 100
            // acknowledged, 41 segments fit below the threshold and 59 lie beyond; they add 59 *
            // 1460 * 1460 / 65535 = 1919 bytes, giving 67454.
            const long long beyond = ackedSegments - (threshold - initialWindow) / mss;
            grown = traffic::Clamp(std::min<traffic::Wide>(
                traffic::Wide(threshold) + traffic::Wide(beyond) * mss * mss / std::max<long long>(1, threshold),
                kLargestWindow));
        }
    }
    long long congestion = grown;
    long long thresholdNow = threshold;
    if (retransmissions > 0) {
        // One halving per retransmission, never below two segments: 67454 after two becomes 16863.
        // The cap of 30 keeps the shift within the type's width and loses nothing, as the window
        // is at most 2^30.
        const int halvings = static_cast<int>(std::min<long long>(retransmissions, 30));
        thresholdNow = std::max(2 * mss, grown >> halvings);
        congestion = thresholdNow;
    }
    // Every unacknowledged segment counts at full size: 20 sent and 12 acknowledged at 1460 bytes
    // make 11680.
    const long long flight = sender ? std::max(0LL, (sentSegments - ackedSegments) * mss) : 0;

    Counters counters;
    counters[CounterId::TimeSnapshotCreated] = nowNs;
    counters[CounterId::TimeFirstSnapshotCreated] = firstNs;
    counters[CounterId::TimeSnapshotRequested] = nowNs;
    counters[CounterId::RxSegments] = events.rxSegments;
    counters[CounterId::RxOutOfOrder] = outOfOrder;
    counters[CounterId::TxSegments] = events.txSegments;
    counters[CounterId::RxHeaderBytes] = events.rxSegments * kHeaderBytes + events.rxSyns * kSynOptionBytes;
    counters[CounterId::RxPayloadBytes] = rxPayload;
    counters[CounterId::TxHeaderBytes] = events.txSegments * kHeaderBytes + events.txSyns * kSynOptionBytes;
    counters[CounterId::TxPayloadBytes] = txPayload;
    // The other end's offer is fixed for the whole connection, so current, minimum and maximum
    // agree.
    counters[CounterId::CurrentReceiverWindow] = peerWindow;
    counters[CounterId::MinimumReceiverWindow] = peerWindow;
    counters[CounterId::MaximumReceiverWindow] = peerWindow;
    counters[CounterId::CurrentCongestionWindow] = congestion;
    counters[CounterId::MinimumCongestionWindow] = std::min(initialWindow, congestion);
    counters[CounterId::MaximumCongestionWindow] = grown;
    counters[CounterId::CurrentFlightSize] = flight;
    counters[CounterId::MinimumFlightSize] = 0;
    // The peak is estimated as the smallest of the congestion window, the peer's window and all
    // that was sent, but is not reported below the current flight.
    counters[CounterId::MaximumFlightSize] =
        sentSegments > 0 ? std::max(flight, std::min({grown, peerWindow, sentSegments * mss})) : flight;
    counters[CounterId::CurrentSlowStartThreshold] = thresholdNow;
    counters[CounterId::MinimumSlowStartThreshold] = std::min(threshold, thresholdNow);
    counters[CounterId::MaximumSlowStartThreshold] = std::max(threshold, thresholdNow);
    // All retransmissions are booked as fast ones; none is put down to an expired timer.
    counters[CounterId::RxtFast] = retransmissions;
    counters[CounterId::RxtExpired] = 0;
    // A client has its first measurement as soon as the SYN-ACK is back, even if its request has
    // not left yet.
    const bool measured = timeEstablished > 0 || (client && requestLeaves && nowNs >= connected);
    const long long roundTrip = measured ? path.roundTripNs : 0;
    counters[CounterId::CurrentRoundTripTime] = roundTrip;
    counters[CounterId::AverageRoundTripTime] = roundTrip;
    if (measured) {
        // Measured from its first round trip (the client's as the SYN-ACK
        // came back, the server's as the request arrived) on.
        const long long measuredFrom = client ? connected : timeEstablished;
        // The widest jitter between the first measurement and the last segment received sets the
        // extremes. The inner maximum keeps that range from running backwards.
        const RoundTripExtremes extremes =
            RoundTripsOf(path, links.widestJitterNs(measuredFrom, std::max(measuredFrom, events.lastRxNs)));
        counters[CounterId::MinimumRoundTripTime] = extremes.minimumNs;
        counters[CounterId::MaximumRoundTripTime] = extremes.maximumNs;
    } else {
        counters[CounterId::MinimumRoundTripTime] = 0;
        counters[CounterId::MaximumRoundTripTime] = 0;
    }
    counters[CounterId::TimeLastReceived] = events.lastRxNs;
    counters[CounterId::TimeLastSent] = events.lastTxNs;
    counters[CounterId::TimeSynReceived] = timeSynReceived;
    counters[CounterId::NumSynReceived] = events.rxSyns;
    counters[CounterId::TimeSynSent] = timeSynSent;
    counters[CounterId::NumSynSent] = events.txSyns;
    counters[CounterId::TimeEstablished] = timeEstablished;
    counters[CounterId::TimeFinReceived] = timeFinReceived;
    counters[CounterId::NumFinReceived] = finsReceived;
    counters[CounterId::TimeFinSent] = timeFinSent;
    counters[CounterId::NumFinSent] = finsSent;
    counters[CounterId::ConnectionState] = static_cast<long long>(TcpStateAt(transfer, client, nowNs));
    counters[CounterId::IntervalDuration] = intervalNs;
    return counters;
}

Counters TcpCountersBetween(const Counters& later, const Counters& earlier)
{
    // Only running totals are subtracted. Times, windows, round trips, the state and the
    // interval's duration keep the later snapshot's values.
    static constexpr CounterId kCounts[] = {
        CounterId::RxSegments,     CounterId::RxOutOfOrder,   CounterId::TxSegments,     CounterId::RxHeaderBytes,
        CounterId::RxPayloadBytes, CounterId::TxHeaderBytes,  CounterId::TxPayloadBytes, CounterId::RxtFast,
        CounterId::RxtExpired,     CounterId::NumSynReceived, CounterId::NumSynSent,     CounterId::NumFinReceived,
        CounterId::NumFinSent,
    };
    Counters between = later;
    for (const CounterId id : kCounts) {
        const long long* before = earlier.find(id);
        // The pointer leads into the copy, so the subtraction changes the result in place: 120
        // segments later and 100 earlier leave 20. A counter missing from either snapshot is left
        // as it is.
        if (long long* value = between.find(id); value != nullptr && before != nullptr) {
            *value -= *before;
        }
    }
    return between;
}

} // namespace sim
