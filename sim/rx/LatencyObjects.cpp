/*
 * Each arrival is tallied first and measured only if its tag gives a believable sending time. One
 * latency then feeds the running figures, those of the current interval and, through measured, the
 * tracker's histogram.
 */
#include "sim/rx/LatencyObjects.h"

#include <optional>

namespace sim {

void LatencyAnalyserObject::onArrival(const Arrival& arrival)
{
    tally.add(arrival);
    const std::optional<long long> sentNs = rx::ReadTimeStampWith(
        tag, [&arrival](long long position, std::uint32_t length) { return arrival.readFromEnd(position, length); });
    // These packets are already in the tally, so returning here is what makes them invalid. Equal
    // times pass: a latency of 0 is measured.
    if (!sentNs || *sentNs > arrival.arrivalNs || *sentNs < countingSinceNs) {
        return;
    }
    const long long latencyNs = arrival.arrivalNs - *sentNs;
    latency.add(latencyNs);
    sinceBoundary.add(latencyNs);
    measured(latencyNs);
}

void LatencyAnalyserObject::clearCounters()
{
    // Tally and latency must be emptied together, as invalid() is the difference of their counts.
    tally = {};
    latency = {};
    sinceBoundary = {};
}

NamedCounters LatencyAnalyserObject::counters() const
{
    NamedCounters named;
    tally.appendTo(named);
    named.emplace_back("MinimumLatency", latency.minimumNs());
    named.emplace_back("AverageLatency", latency.averageNs());
    named.emplace_back("MaximumLatency", latency.maximumNs());
    named.emplace_back("Jitter", latency.jitterNs());
    named.emplace_back("PacketCountInvalid", invalid());
    return named;
}

void LatencyTrackerObject::clearCounters()
{
    LatencyAnalyserObject::clearCounters();
    // Rebuilding from its own limits empties the buckets and the below and above counts but keeps
    // the range.
    histogram = rx::LatencyHistogram(histogram.minimumNs(), histogram.maximumNs());
}

NamedCounters LatencyTrackerObject::counters() const
{
    NamedCounters named = LatencyAnalyserObject::counters();
    named.emplace_back("RangeMinimum", histogram.minimumNs());
    named.emplace_back("RangeMaximum", histogram.maximumNs());
    named.emplace_back("BucketWidth", histogram.bucketWidthNs());
    named.emplace_back("BucketCount", histogram.bucketCount());
    named.emplace_back("PacketCountBelowMinimum", histogram.below());
    named.emplace_back("PacketCountAboveMaximum", histogram.above());
    return named;
}

} // namespace sim
