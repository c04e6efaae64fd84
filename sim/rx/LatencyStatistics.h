#pragma once

// The latency figures of an analyser over the frames whose time stamp it
// could read: how many, the minimum, average and maximum latency and the
// jitter (the standard deviation of the latency). Exact for any count a run
// can reach: sums are kept in 128 bits.

#include "sim/traffic/Arithmetic.h"

namespace sim::rx {

class LatencyStatistics {
public:
    void add(long long latencyNs);
    // Takes in the latencies `other` measured, as if each had been added.
    void merge(const LatencyStatistics& other);

    long long measured() const { return measured_; }
    // Zero while nothing was measured; the average and the jitter are rounded
    // to the nearest nanosecond.
    long long minimumNs() const { return measured_ ? minimum_ : 0; }
    long long maximumNs() const { return measured_ ? maximum_ : 0; }
    long long averageNs() const;
    long long jitterNs() const;

private:
    long long measured_ = 0;
    long long minimum_ = 0;
    long long maximum_ = 0;
    // Latencies are summed as offsets from the first one measured, which keeps
    // the squares small and a constant latency's deviation exactly zero.
    long long reference_ = 0;
    traffic::Wide sum_ = 0;
    traffic::Wide sumOfSquares_ = 0;
};

} // namespace sim::rx
