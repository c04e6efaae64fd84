#pragma once

// The latency analysers of a port, on the receive engine (RxAnalyserObject):
// each reads the time-stamp tag of the packets its filter passes, with tag
// settings of its own, and measures latency as arrival time minus tag time. A
// packet whose tag cannot be read with those settings, or whose time is no
// time it can have been sent at (after its arrival, or before the analyser
// began counting: the bytes of a frame without a tag, most likely), counts as
// invalid. The tracker also sorts the latencies into its histogram.
//
// Threads: the server's loop thread only.

#include <string_view>

#include "sim/rx/LatencyHistogram.h"
#include "sim/rx/LatencyStatistics.h"
#include "sim/rx/ReceiveTally.h"
#include "sim/rx/RxAnalyserObject.h"
#include "sim/rx/TimeStampTag.h"

namespace sim {

class LatencyAnalyserObject : public RxAnalyserObject {
public:
    using RxAnalyserObject::RxAnalyserObject;

    rx::TimeStampTagSettings tag;
    // Server clock; packets sent earlier are not measured. Set at creation and
    // by every clear (by the commands, which know the clock).
    long long countingSinceNs = 0;
    // Every packet the filter passed, measured or not.
    ReceiveTally tally;
    rx::LatencyStatistics latency;
    // The same figures over the packets since the history's sampler last took
    // a boundary: an interval's minimum and maximum are not known from the
    // totals at its two ends.
    rx::LatencyStatistics sinceBoundary;

    // Called by the sampler when it takes the totals at a boundary.
    void startInterval()
    {
        sinceBoundary = {};
        tally.startInterval();
    }

    long long invalid() const { return tally.packets - latency.measured(); }

    // The tally's counters, then MinimumLatency, AverageLatency,
    // MaximumLatency, Jitter and PacketCountInvalid.
    NamedCounters counters() const override;

protected:
    void onArrival(const Arrival& arrival) override;
    void clearCounters() override;
    // A packet whose latency was measured.
    virtual void measured(long long latencyNs) { (void)latencyNs; }
};

class LatencyBasicObject : public LatencyAnalyserObject {
public:
    static constexpr std::string_view kKind = "latency-basic";
    using LatencyAnalyserObject::LatencyAnalyserObject;
};

class LatencyTrackerObject : public LatencyAnalyserObject {
public:
    static constexpr std::string_view kKind = "latency-tracker";
    using LatencyAnalyserObject::LatencyAnalyserObject;

    // A new range starts an empty histogram; the other counters go on.
    rx::LatencyHistogram histogram;

    // Those of every latency analyser, then RangeMinimum, RangeMaximum,
    // BucketWidth, BucketCount, PacketCountBelowMinimum and
    // PacketCountAboveMaximum.
    NamedCounters counters() const override;

protected:
    void clearCounters() override;
    void measured(long long latencyNs) override { histogram.add(latencyNs); }
};

} // namespace sim
