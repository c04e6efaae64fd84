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

Wide SegmentStream::timeOf(long long segments) const
{
    return Wide(segments) * paceNs + Wide(lostAmong(segments)) * retransmitNs;
}

long long SegmentStream::within(Wide timeNs, long long cap) const { return withinLost(timeNs, cap).uses; }

traffic::LossPrefix SegmentStream::withinLost(Wide timeNs, long long cap) const
{
    cap = std::min(cap, kMaxSegments);
    if (timeNs <= 0 || cap <= 0) {
        return {};
    }
    // Never more than the pacing alone allows.
    const long long high = Clamp(std::min<Wide>(Wide(cap), timeNs / paceNs));
    if (lossPpm <= 0) {
        return {high, 0};
    }
    if (retransmitNs == 0) {
        return {high, lostAmong(high)};
    }
    return longestPrefix(high, [&](long long segments, long long lost) {
        return Wide(segments) * paceNs + Wide(lost) * retransmitNs <= timeNs;
    });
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

std::optional<long long> TcpTransfer::endNs() const
{
    long long end = naturalEndNs();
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

long long TcpTransfer::arrivalOf(long long segment) const
{
    return Clamp(Wide(firstArrivalBaseNs()) + path.stream.timeOf(segment));
}

std::optional<long long> TcpTransfer::answerLeavesNs() const
{
    if (path.outcome != PathOutcome::Connected) {
        return std::nullopt;
    }
    const long long oneWay = path.oneWayNs;
    long long leaves = connectedNs() + oneWay;
    if (hasBody && download) {
        leaves = arrivalOf(1) - oneWay;
    } else if (hasBody) {
        leaves = naturalEndNs() - oneWay;
    }
    if (Wide(leaves) + oneWay > *endNs()) {
        return std::nullopt;
    }
    return leaves;
}

long long TcpTransfer::segmentsAt(long long nowNs) const
{
    if (path.outcome != PathOutcome::Connected || !hasBody) {
        return 0;
    }
    const long long until = std::min(nowNs, *endNs());
    const long long cap = bySize ? SegmentsFor(value, path.segmentBytes) : std::numeric_limits<long long>::max();
    return path.stream.within(Wide(until) - firstArrivalBaseNs(), cap);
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
    counters.roundTripNs = path.roundTripNs;
    if (nowNs >= connectedNs() && connectedNs() <= *endNs()) {
        counters.connectedNs = connectedNs();
    }
    const long long segments = segmentsAt(nowNs);
    counters.dataSegments = segments;
    const Wide carried = Wide(segments) * path.segmentBytes;
    counters.bytes = Clamp(bySize ? std::min<Wide>(carried, value) : carried);
    counters.retransmissions = path.stream.lostAmong(segments);
    if (nowNs >= *endNs()) {
        counters.endNs = *endNs();
    }
    return counters;
}

} // namespace sim
