#pragma once

// The counters of a latency analyser over the frames it accepted: frames and
// bytes, first and last arrival, smallest and largest frame, and over the
// frames whose time stamp could be read, the minimum, average and maximum
// latency and the jitter (the standard deviation of the latency). Exact for
// any count a run can reach: sums are kept in 128 bits.

#include <cstdint>

#include "sim/traffic/Arithmetic.h"

namespace sim::rx {

class LatencyStatistics {
public:
    // A frame whose time stamp was read: latency in nanoseconds.
    void addMeasured(long long latencyNs, std::int64_t frameBytes, long long arrivalNs);
    // A frame without a readable time stamp.
    void addInvalid(std::int64_t frameBytes, long long arrivalNs);

    long long packets() const { return packets_; }
    long long invalid() const { return packets_ - measured_; }
    long long bytes() const { return bytes_; }
    // Zero while nothing was counted.
    long long firstArrivalNs() const { return firstNs_; }
    long long lastArrivalNs() const { return lastNs_; }
    long long smallestFrame() const { return smallest_; }
    long long largestFrame() const { return largest_; }

    // Zero while nothing was measured; the average and the jitter are rounded
    // to the nearest nanosecond.
    long long minimumNs() const { return measured_ ? minimum_ : 0; }
    long long maximumNs() const { return measured_ ? maximum_ : 0; }
    long long averageNs() const;
    long long jitterNs() const;

private:
    void count(std::int64_t frameBytes, long long arrivalNs);

    long long packets_ = 0;
    long long measured_ = 0;
    long long bytes_ = 0;
    long long firstNs_ = 0;
    long long lastNs_ = 0;
    long long smallest_ = 0;
    long long largest_ = 0;
    long long minimum_ = 0;
    long long maximum_ = 0;
    // Latencies are summed as offsets from the first one measured, which keeps
    // the squares small and a constant latency's deviation exactly zero.
    long long reference_ = 0;
    traffic::Wide sum_ = 0;
    traffic::Wide sumOfSquares_ = 0;
};

}  // namespace sim::rx
