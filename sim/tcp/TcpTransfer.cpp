#include "sim/tcp/TcpTransfer.h"

#include <algorithm>
#include <limits>

#include "sim/traffic/LinkLoss.h"

namespace sim {

using traffic::Clamp;
using traffic::Wide;

long long SegmentStream::lostAmong(long long segments) const
{
    if (lossPpm <= 0 || segments <= 0) {
        return 0;
    }
    return traffic::LostAmong(seed, key, lossPpm, std::min(segments, kMaxSegments));
}

long long SegmentStream::lostThrough(const traffic::LossPrefix& done) const
{
    if (laterPaces && !laterPaces->empty() && laterPaces->back().fromSegment == done.uses) {
        return laterPaces->back().nextLost;
    }
    return lostAmong(done.uses + 1);
}

WireLayout WireLayout::Sessions(long long fullWire, long long segmentBytes, long long sessionBytes)
{
    WireLayout layout;
    layout.fullWire = fullWire;
    layout.perSession = SegmentsFor(sessionBytes, segmentBytes);
    layout.lastWire = fullWire - (Wide(layout.perSession) * segmentBytes - sessionBytes);
    return layout;
}

Wide WireLayout::wireOf(long long segments) const
{
    if (fullWire <= 0) {
        return segments;
    }
    if (perSession <= 0) {
        return Wide(segments) * fullWire;
    }
    const Wide sessionWire = Wide(perSession - 1) * fullWire + lastWire;
    return Wide(segments / perSession) * sessionWire + Wide(segments % perSession) * fullWire;
}

long long WireLayout::segmentsWithin(Wide wire) const
{
    if (wire <= 0) {
        return 0;
    }
    if (fullWire <= 0) {
        return Clamp(wire);
    }
    if (perSession <= 0) {
        return Clamp(traffic::Divide(wire, fullWire));
    }
    const Wide sessionWire = Wide(perSession - 1) * fullWire + lastWire;
    const Wide sessions = traffic::Divide(wire, sessionWire);
    const Wide rest = wire - sessions * sessionWire;
    return Clamp(sessions * perSession + std::min<Wide>(perSession - 1, traffic::Divide(rest, fullWire)));
}

Wide WireLayout::spanNs(long long from, long long to, long long paceNs) const
{
    // Full segments take a pace each; what the shorter ones take together is
    // rounded up once. (Streams count their times this way thousands of times
    // a read: no division where no segment is short.)
    const long long segments = to - from;
    if (fullWire <= 0 || perSession <= 0 || lastWire == fullWire) {
        return Wide(segments) * paceNs;
    }
    const long long shorter = to / perSession - from / perSession;
    const Wide full = Wide(segments - shorter) * paceNs;
    return shorter == 0 ? full : full + traffic::Divide(Wide(shorter) * lastWire * paceNs + fullWire - 1, fullWire);
}

namespace {

// The change that paces segment `segment` (from 1): the last one from before
// it; none while the first pace does.
const PaceStep* StepOf(const PaceSteps* steps, long long segment)
{
    if (steps == nullptr || steps->empty() || segment <= steps->front().fromSegment) {
        return nullptr;
    }
    // Mostly the latest: a stream is read and changed where it stands.
    if (segment > steps->back().fromSegment) {
        return &steps->back();
    }
    const auto after = std::upper_bound(steps->begin(), steps->end(), segment - 1,
                                        [](long long value, const PaceStep& step) { return value < step.fromSegment; });
    return &*(after - 1);
}

} // namespace

Wide SegmentStream::timeOf(long long segments) const { return timeOf(segments, lostAmong(segments)); }

Wide SegmentStream::timeOf(long long segments, long long lost) const
{
    if (const PaceStep* step = StepOf(laterPaces.get(), segments)) {
        return step->startNs + layout.spanNs(step->fromSegment, segments, step->paceNs) +
               Wide(lost - step->fromLost) * retransmitNs;
    }
    return layout.spanNs(0, segments, paceNs) + Wide(lost) * retransmitNs;
}

Wide SegmentStream::wireNsOf(long long segment) const
{
    const PaceStep* step = StepOf(laterPaces.get(), segment);
    const long long from = step != nullptr ? step->fromSegment : 0;
    const long long pace = step != nullptr ? step->paceNs : paceNs;
    return layout.spanNs(from, segment, pace) - layout.spanNs(from, segment - 1, pace);
}

long long SegmentStream::currentPaceNs() const { return latestPaceNs != 0 ? latestPaceNs : paceNs; }

long long SegmentStream::fastestPaceNs() const
{
    return fastestLaterNs == 0 ? paceNs : std::min(paceNs, fastestLaterNs);
}

void SegmentStream::paceFrom(Wide atNs, long long pace, const traffic::LossPrefix* known, long long knownNextLost)
{
    pace = std::max(1LL, pace);
    if (pace == currentPaceNs()) {
        return;
    }
    // The changes are this stream's own once it changed: a later one goes in
    // place instead of copying them all (copies of the stream keep theirs).
    if (!laterPaces || laterPaces.use_count() != 1) {
        laterPaces = std::make_shared<PaceSteps>(laterPaces ? *laterPaces : PaceSteps{});
    }
    auto* steps = const_cast<PaceSteps*>(laterPaces.get());
    if (!steps->empty() && atNs <= steps->back().atNs) {
        // A second change at the same moment: the later one holds.
        steps->pop_back();
    }
    if (steps->empty() && atNs <= 0) {
        paceNs = pace;
        laterPaces.reset();
        latestPaceNs = 0;
        return;
    }
    // What was delivered by then: what the caller knows, or, where the segment
    // on the wire at the last change cannot be done even without a loss (a
    // stream slowed to a crawl among many), what that change recorded;
    // otherwise counted.
    const PaceStep* last = steps->empty() ? nullptr : &steps->back();
    traffic::LossPrefix done;
    long long nextLost = 0;
    if (known != nullptr) {
        done = *known;
        nextLost = knownNextLost >= 0                                  ? knownNextLost
                   : last != nullptr && last->fromSegment == done.uses ? last->nextLost
                                                                       : lostAmong(done.uses + 1);
    } else if (last != nullptr && timeOf(last->fromSegment + 1, last->fromLost) > atNs) {
        done = {last->fromSegment, last->fromLost};
        nextLost = last->nextLost;
    } else {
        done = withinLost(atNs, kMaxSegments);
        nextLost = lostAmong(done.uses + 1);
    }
    // The next segment: when it went on the wire and how long it takes there
    // at the pace that holds for it, and whether it waits for its
    // retransmission besides.
    const long long next = done.uses + 1;
    const PaceStep* step = StepOf(steps, next);
    const Wide wait = Wide(nextLost - done.lost) * retransmitNs;
    const Wide onWire = step != nullptr ? step->startNs + layout.spanNs(step->fromSegment, done.uses, step->paceNs) +
                                              Wide(done.lost - step->fromLost) * retransmitNs
                                        : layout.spanNs(0, done.uses, paceNs) + Wide(done.lost) * retransmitNs;
    const Wide onWireNs = timeOf(next, nextLost) - wait - onWire;
    const Wide atPaceNs = layout.spanNs(done.uses, next, pace);
    const Wide sent = atNs - onWire;
    const Wide start =
        sent >= onWireNs ? onWire + onWireNs - atPaceNs : atNs - traffic::Divide(sent * atPaceNs, onWireNs);
    const PaceStep change{done.uses, done.lost, atNs, start, pace, nextLost};
    fastestLaterNs = fastestLaterNs == 0 ? pace : std::min(fastestLaterNs, pace);
    latestPaceNs = pace;
    if (!steps->empty() && steps->back().fromSegment == done.uses) {
        // The segment on the wire at the last change still is: this change
        // holds for it and all after it, from what of it went out by now.
        steps->back() = change;
    } else {
        steps->push_back(change);
    }
}

long long SegmentStream::within(Wide timeNs, long long cap) const { return withinLost(timeNs, cap).uses; }

traffic::LossPrefix SegmentStream::withinLost(Wide timeNs, long long cap) const
{
    cap = std::min(cap, kMaxSegments);
    if (timeNs <= 0 || cap <= 0) {
        return {};
    }
    // Never more than the pacing alone allows: the segments the pace that
    // holds at `timeNs` gives from its start on.
    const long long per = layout.unit();
    // The pace that holds at `timeNs`: the last change made by then.
    const PaceStep* holding = nullptr;
    if (laterPaces && !laterPaces->empty() && timeNs >= laterPaces->back().atNs) {
        holding = &laterPaces->back();
    } else if (laterPaces && !laterPaces->empty()) {
        const auto after = std::upper_bound(laterPaces->begin(), laterPaces->end(), timeNs,
                                            [](Wide at, const PaceStep& step) { return at < step.atNs; });
        holding = after == laterPaces->begin() ? nullptr : &*(after - 1);
    }
    const Wide paced = holding == nullptr
                           ? layout.segmentsWithin(traffic::Divide(timeNs * per, paceNs))
                           : layout.segmentsWithin(layout.wireOf(holding->fromSegment) +
                                                   traffic::Divide((timeNs - holding->startNs) * per, holding->paceNs));
    const long long high = Clamp(std::min<Wide>(Wide(cap), paced));
    if (lossPpm <= 0) {
        return {high, 0};
    }
    if (retransmitNs == 0) {
        return {high, lostAmong(high)};
    }
    return longestPrefix(high, [&](long long segments, long long lost) { return timeOf(segments, lost) <= timeNs; });
}

long long SegmentsFor(long long bytes, long long segmentBytes)
{
    return bytes <= 0 ? 0 : (bytes + segmentBytes - 1) / segmentBytes;
}

long long TcpTransfer::connectedNs() const { return startNs + path.resolveNs + 2 * path.oneWayNs; }

long long TcpTransfer::firstArrivalBaseNs() const
{
    return connectedNs() + (download ? path.oneWayNs : 0) + path.oneWayNs;
}

long long TcpTransfer::naturalEndNs() const
{
    if (path.outcome != PathOutcome::Connected) {
        return startNs + path.failAfterNs;
    }
    const long long connected = connectedNs();
    if (!hasBody) {
        return connected + 2 * path.oneWayNs;
    }
    if (!bySize) {
        return Clamp(Wide(connected) + value);
    }
    const long long segments = SegmentsFor(value, path.segmentBytes);
    if (segments == 0) {
        return connected + 2 * path.oneWayNs;
    }
    return Clamp(Wide(firstArrivalBaseNs()) + path.stream.timeOf(segments) + (download ? 0 : path.oneWayNs));
}

std::optional<long long> TcpTransfer::endNs() const { return endFrom(naturalEndNs()); }

long long TcpTransfer::endFrom(long long naturalEnd) const
{
    long long end = naturalEnd;
    if (stopNs) {
        end = std::min(end, *stopNs);
    }
    if (resetNs) {
        // The reset reaches the client a one-way trip after the server sent it.
        end = std::min(end, *resetNs + path.oneWayNs);
    }
    return end;
}

TransferState TcpTransfer::stateAt(long long nowNs) const
{
    const long long end = *endNs();
    if (nowNs >= end) {
        if (stopNs && end == *stopNs) {
            return TransferState::Stopped;
        }
        if (resetNs && end == *resetNs + path.oneWayNs && end < naturalEndNs()) {
            return TransferState::Reset;
        }
        switch (path.outcome) {
        case PathOutcome::Refused:
            return TransferState::Refused;
        case PathOutcome::TimedOut:
            return TransferState::TimedOut;
        case PathOutcome::Connected:
            return TransferState::Finished;
        }
    }
    if (path.outcome == PathOutcome::Connected && nowNs >= connectedNs()) {
        return TransferState::Running;
    }
    return TransferState::Connecting;
}

bool TcpTransfer::hasSessionAt(long long nowNs) const
{
    return path.outcome == PathOutcome::Connected && connectedNs() <= std::min(nowNs, *endNs());
}

long long TcpTransfer::serverClosesNs() const { return serverClosesFrom(*endNs()); }

long long TcpTransfer::serverClosesFrom(long long end) const
{
    Wide closes = Wide(end) + path.oneWayNs;
    if (resetNs) {
        closes = std::min<Wide>(closes, *resetNs);
    }
    return Clamp(closes);
}

long long TcpTransfer::dataStartNs() const { return firstArrivalBaseNs() - path.oneWayNs; }

long long TcpTransfer::sendsUntilNs() const
{
    const long long natural = naturalEndNs();
    return sendsUntilFrom(natural, endFrom(natural));
}

long long TcpTransfer::sendsUntilFrom(long long naturalEnd, long long end) const
{
    // The plan delivers what arrives by its end: its last segment leaves a
    // one-way trip before. The client sends until it ends; the server learns
    // of that end only as the client's FIN reaches it.
    const long long planned = Clamp(Wide(naturalEnd) - path.oneWayNs);
    return std::min(planned, download ? serverClosesFrom(end) : end);
}

long long TcpTransfer::sharesUntilNs() const
{
    // Its end, as the shares are read anew after each change: one reading.
    const long long natural = naturalEndNs();
    const long long end = endFrom(natural);
    return std::max(end, sendsUntilFrom(natural, end));
}

bool TcpTransfer::sharesAfter(long long nowNs) const
{
    return path.outcome == PathOutcome::Connected && hasBody && !path.lines.empty() && sharesUntilNs() > nowNs;
}

void TcpTransfer::repace(long long atNs, long long paceNs)
{
    if (path.outcome != PathOutcome::Connected || !hasBody) {
        return;
    }
    // The stream's data time runs with the segments' arrivals; a segment
    // leaves a one-way trip before it arrives.
    path.stream.paceFrom(Wide(atNs) + path.oneWayNs - firstArrivalBaseNs(), paceNs);
}

long long TcpTransfer::arrivalOf(long long segment) const
{
    return Clamp(Wide(firstArrivalBaseNs()) + path.stream.timeOf(segment));
}

TransferCounters TcpTransfer::deliveredBy(long long arrivalNs) const
{
    TransferCounters counters;
    if (path.outcome != PathOutcome::Connected || !hasBody) {
        return counters;
    }
    const long long cap = bySize ? SegmentsFor(value, path.segmentBytes) : std::numeric_limits<long long>::max();
    const long long segments = path.stream.within(Wide(arrivalNs) - firstArrivalBaseNs(), cap);
    counters.dataSegments = segments;
    const Wide carried = Wide(segments) * path.segmentBytes;
    counters.bytes = Clamp(bySize ? std::min<Wide>(carried, value) : carried);
    counters.retransmissions = path.stream.lostAmong(segments);
    return counters;
}

TransferCounters TcpTransfer::sentBy(long long nowNs) const
{
    return deliveredBy(Clamp(Wide(std::min(nowNs, sendsUntilNs())) + path.oneWayNs));
}

TransferCounters TcpTransfer::receivedBy(long long nowNs) const
{
    const long long receiverCloses = download ? *endNs() : serverClosesNs();
    const long long lastArrival = Clamp(Wide(sendsUntilNs()) + path.oneWayNs);
    return deliveredBy(std::min({nowNs, receiverCloses, lastArrival}));
}

long long TcpTransfer::plannedBodyBytes() const { return deliveredBy(naturalEndNs()).bytes; }

std::optional<long long> TcpTransfer::requestLeavesNs() const
{
    if (path.outcome != PathOutcome::Connected || connectedNs() > *endNs()) {
        return std::nullopt;
    }
    return connectedNs();
}

std::optional<long long> TcpTransfer::requestArrivesNs() const
{
    const std::optional<long long> leaves = requestLeavesNs();
    if (!leaves || Wide(*leaves) + path.oneWayNs > serverClosesNs()) {
        return std::nullopt;
    }
    return *leaves + path.oneWayNs;
}

std::optional<long long> TcpTransfer::answerLeavesNs() const
{
    const std::optional<long long> request = requestArrivesNs();
    if (!request) {
        return std::nullopt;
    }
    const long long max = std::numeric_limits<long long>::max();
    long long leaves = *request;
    if (hasBody && download) {
        if (sentBy(max).dataSegments == 0) {
            return std::nullopt;
        }
        leaves = arrivalOf(1) - path.oneWayNs;
    } else if (hasBody) {
        // An upload is answered once all of it arrived.
        if (receivedBy(max).dataSegments < deliveredBy(naturalEndNs()).dataSegments) {
            return std::nullopt;
        }
        leaves = std::max(leaves, naturalEndNs() - path.oneWayNs);
    }
    if (leaves > serverClosesNs()) {
        return std::nullopt;
    }
    return leaves;
}

std::optional<long long> TcpTransfer::answerArrivesNs() const
{
    const std::optional<long long> leaves = answerLeavesNs();
    if (!leaves || Wide(*leaves) + path.oneWayNs > *endNs()) {
        return std::nullopt;
    }
    return *leaves + path.oneWayNs;
}

TransferCounters TcpTransfer::countersAt(long long nowNs) const
{
    TransferCounters counters;
    if (path.outcome != PathOutcome::Connected) {
        if (nowNs >= *endNs()) {
            counters.endNs = *endNs();
        }
        return counters;
    }
    counters = receivedBy(nowNs);
    counters.roundTripNs = path.roundTripNs;
    if (nowNs >= connectedNs() && connectedNs() <= *endNs()) {
        counters.connectedNs = connectedNs();
    }
    if (nowNs >= *endNs()) {
        counters.endNs = *endNs();
    }
    return counters;
}

} // namespace sim
