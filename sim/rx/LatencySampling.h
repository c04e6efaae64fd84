#pragma once

// What the two latency analysers (basic and tracker) share as sampling
// families of RxResultSampling.h: their totals at a boundary and what lies
// between two such totals.
//
// An interval's frame and invalid counts are the differences of the totals at
// its two ends; its minimum, average, maximum and jitter, which two totals
// cannot give, are those the analyser measured since the sampler took the
// earlier end (LatencyAnalyserObject::sinceBoundary).
//
// Threads: the server's loop thread only.

#include "sim/rx/LatencyObjects.h"
#include "sim/rx/RxResultSampling.h"

namespace sim {

struct LatencyTotals : ReceiveTally {
    long long invalid = 0;
    rx::LatencyStatistics latency;
    rx::LatencyStatistics sinceBoundary;
};

// Object: the analyser's object kind (LatencyBasicObject, LatencyTrackerObject).
template <typename Object>
struct LatencySampling {
    static LatencyTotals latencyTotals(const Object& analyser)
    {
        LatencyTotals totals;
        static_cast<ReceiveTally&>(totals) = analyser.tally;
        totals.invalid = analyser.invalid();
        totals.latency = analyser.latency;
        totals.sinceBoundary = analyser.sinceBoundary;
        return totals;
    }
    static LatencyTotals latencyBetween(const LatencyTotals& later, const LatencyTotals& earlier)
    {
        LatencyTotals between;
        static_cast<ReceiveTally&>(between) = TallyBetween(later, earlier);
        between.invalid = later.invalid - earlier.invalid;
        between.latency = later.sinceBoundary;
        return between;
    }
    // One interval's figures before a clear and after.
    static LatencyTotals latencyCombined(const LatencyTotals& before, const LatencyTotals& after)
    {
        LatencyTotals both;
        static_cast<ReceiveTally&>(both) = CombineTallies(before, after);
        both.invalid = before.invalid + after.invalid;
        both.latency = before.latency;
        both.latency.merge(after.latency);
        return both;
    }
    // The minimum, average, maximum and jitter of `latency` into `map`.
    template <typename Map>
    static void putLatency(Map& map, const rx::LatencyStatistics& latency)
    {
        using CounterId = typename Map::key_type;
        map[CounterId::MinimumLatency] = latency.minimumNs();
        map[CounterId::AverageLatency] = latency.averageNs();
        map[CounterId::MaximumLatency] = latency.maximumNs();
        map[CounterId::Jitter] = latency.jitterNs();
    }
};

} // namespace sim
