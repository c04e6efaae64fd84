/*
 * Keeps sums of offsets from the first latency, and of their squares, instead of the latencies
 * themselves. Average and jitter are worked out from these sums on demand, and two sets can be
 * merged without their samples.
 */
#include "sim/rx/LatencyStatistics.h"

#include <algorithm>
#include <cmath>

namespace sim::rx {

void LatencyStatistics::add(long long latencyNs)
{
    if (measured_ == 0) {
        reference_ = latencyNs;
        minimum_ = latencyNs;
        maximum_ = latencyNs;
    }
    ++measured_;
    minimum_ = std::min(minimum_, latencyNs);
    maximum_ = std::max(maximum_, latencyNs);
    // Widened before subtracting, so the difference is not taken in long long.
    const traffic::Wide offset = static_cast<traffic::Wide>(latencyNs) - reference_;
    sum_ += offset;
    sumOfSquares_ += offset * offset;
}

void LatencyStatistics::merge(const LatencyStatistics& other)
{
    if (other.measured_ == 0) {
        return;
    }
    if (measured_ == 0) {
        *this = other;
        return;
    }
    // The other's offsets moved onto this reference: x - r = (x - r') + d.
    const traffic::Wide shift = static_cast<traffic::Wide>(other.reference_) - reference_;
    const traffic::Wide n = other.measured_;
    // With references 100 and 130, latencies 130 and 140 have offsets 0 and 10; a shift of 30
    // makes them 30 and 40, sum 70 and squares 2500.
    sumOfSquares_ += other.sumOfSquares_ + 2 * shift * other.sum_ + n * shift * shift;
    sum_ += other.sum_ + n * shift;
    measured_ += other.measured_;
    minimum_ = std::min(minimum_, other.minimum_);
    maximum_ = std::max(maximum_, other.maximum_);
}

long long LatencyStatistics::averageNs() const
{
    if (measured_ == 0) {
        return 0;
    }
    // Rounded half away from zero, in integers.
    const traffic::Wide n = measured_;
    const traffic::Wide twice = 2 * sum_;
    // Division drops the fraction, so the sign is taken out first: sums of 5 and -5 over two
    // packets give 3 and -3.
    const traffic::Wide rounded = twice >= 0 ? (twice + n) / (2 * n) : -((-twice + n) / (2 * n));
    return traffic::Clamp(reference_ + rounded);
}

long long LatencyStatistics::jitterNs() const
{
    if (measured_ == 0) {
        return 0;
    }
    // n² · variance = n · Σx² − (Σx)², exact; only the square root is not.
    const traffic::Wide n = measured_;
    // The reference cancels out of a variance. Latencies 100 and 104 give 2 · 16 − 16 = 16, and a
    // jitter of 4 / 2 = 2.
    const traffic::Wide scaled = n * sumOfSquares_ - sum_ * sum_;
    // One packet, or all of equal latency, ends here.
    if (scaled <= 0) {
        return 0;
    }
    return std::llround(std::sqrt(static_cast<long double>(scaled)) / static_cast<long double>(measured_));
}

} // namespace sim::rx
