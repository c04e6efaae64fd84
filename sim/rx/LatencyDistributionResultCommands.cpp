// The receive results of the latency trackers: the counters with the
// histogram's buckets ("Latency.Tracker.GetCounters", also "/Batch"), the
// history and its sampling settings (see RxResultSampling.h), read from the
// receive engine's trackers.
//
// An interval's bucket counts are the differences of the totals at its two
// ends, the rest as LatencySampling.h says. A histogram given a new range
// within an interval lists the new range's counts for it; across a reset
// the two parts' buckets add up.

#include <cstddef>
#include <utility>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/LatencyResults.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/LatencySampling.h"
#include "sim/rx/RxResultSampling.h"

namespace sim {

namespace {

namespace Tracker = wire::Latency::Tracker;

struct HistogramTotals {
    long long rangeMinimumNs = 0;
    long long rangeMaximumNs = 0;
    long long bucketWidthNs = 0;
    long long below = 0;
    long long above = 0;
    std::vector<long long> buckets;

    bool sameRange(const HistogramTotals& other) const
    {
        return rangeMinimumNs == other.rangeMinimumNs && rangeMaximumNs == other.rangeMaximumNs &&
               buckets.size() == other.buckets.size();
    }
};

struct TrackerTotals : LatencyTotals {
    HistogramTotals histogram;
};

// One sample on the wire: the counter map and its bucket list.
struct TrackerSample {
    Tracker::Counters counters;
    std::vector<long long> buckets;
};

// What the histogram counted between two totals; a histogram that started
// again in between (fewer packets somewhere) counted `later` only.
HistogramTotals HistogramBetween(const HistogramTotals& later, const HistogramTotals& earlier)
{
    HistogramTotals between = later;
    if (!later.sameRange(earlier) || later.below < earlier.below || later.above < earlier.above) {
        return between;
    }
    for (std::size_t n = 0; n < later.buckets.size(); ++n) {
        if (later.buckets[n] < earlier.buckets[n]) {
            return later;
        }
        between.buckets[n] = later.buckets[n] - earlier.buckets[n];
    }
    between.below = later.below - earlier.below;
    between.above = later.above - earlier.above;
    return between;
}

// One interval's histogram before a reset and after: the buckets add up where
// the range stayed; a new range lists what was counted in it.
HistogramTotals HistogramCombined(const HistogramTotals& before, const HistogramTotals& after)
{
    if (!after.sameRange(before)) {
        return after;
    }
    HistogramTotals both = after;
    for (std::size_t n = 0; n < both.buckets.size(); ++n) {
        both.buckets[n] += before.buckets[n];
    }
    both.below += before.below;
    both.above += before.above;
    return both;
}

struct TrackerSampling : LatencySampling<LatencyTrackerObject> {
    // Its client's ResultClear sends the reset alone, keeping its samples.
    static constexpr bool kKeepsSamplesAcrossClears = true;
    using Object = LatencyTrackerObject;
    using Totals = TrackerTotals;
    using Map = TrackerSample;

    static Totals totals(const Object& tracker)
    {
        Totals totals;
        static_cast<LatencyTotals&>(totals) = latencyTotals(tracker);
        const rx::LatencyHistogram& histogram = tracker.histogram;
        totals.histogram = {histogram.minimumNs(), histogram.maximumNs(), histogram.bucketWidthNs(),
                            histogram.below(),     histogram.above(),     histogram.buckets()};
        return totals;
    }
    static Totals minus(const Totals& later, const Totals& earlier)
    {
        Totals between;
        static_cast<LatencyTotals&>(between) = latencyBetween(later, earlier);
        between.histogram = HistogramBetween(later.histogram, earlier.histogram);
        return between;
    }
    static Totals combine(const Totals& before, const Totals& after)
    {
        Totals both;
        static_cast<LatencyTotals&>(both) = latencyCombined(before, after);
        both.histogram = HistogramCombined(before.histogram, after.histogram);
        return both;
    }
    static Map counters(const Totals& totals, long long stampNs, long long intervalNs)
    {
        using CounterId = Tracker::CounterId;
        Map sample;
        Tracker::Counters& map = sample.counters;
        PutTally(map, totals, stampNs);
        putLatency(map, totals.latency);
        const HistogramTotals& histogram = totals.histogram;
        map[CounterId::RangeMinimum] = histogram.rangeMinimumNs;
        map[CounterId::RangeMaximum] = histogram.rangeMaximumNs;
        map[CounterId::BucketWidth] = histogram.bucketWidthNs;
        map[CounterId::BucketCount] = static_cast<long long>(histogram.buckets.size());
        map[CounterId::PacketCountInvalid] = totals.invalid;
        map[CounterId::PacketCountBelowMinimum] = histogram.below;
        map[CounterId::PacketCountAboveMaximum] = histogram.above;
        map[CounterId::IntervalDuration] = intervalNs;
        sample.buckets = histogram.buckets;
        return sample;
    }
    static Tracker::Result record(long long nowNs, Map sample)
    {
        return Tracker::Result{nowNs, sample.counters, std::move(sample.buckets)};
    }
    // The record pairs bucket lists with the maps.
    static Tracker::ResultHistory record(Korbalux::Communication::CounterHistory<Map> sampled)
    {
        Tracker::ResultHistory record;
        record.refreshTimestamp = sampled.refreshTimestamp;
        for (TrackerSample& sample : sampled.interval) {
            record.interval.push_back(sample.counters);
            record.intervalBuckets.push_back(std::move(sample.buckets));
        }
        for (TrackerSample& sample : sampled.cumulative) {
            record.cumulative.push_back(sample.counters);
            record.cumulativeBuckets.push_back(std::move(sample.buckets));
        }
        return record;
    }
};

using TrackerResults = RxResults<TrackerSampling>;

} // namespace

void RegisterLatencyDistributionResultCommands(CommandTable& table)
{
    RegisterSampledResults<Tracker::Results, TrackerResults>(table);
}

} // namespace sim
