#pragma once

// A latency tracker's histogram: equal-width buckets over [minimum, maximum)
// in nanoseconds, with the frames below and above the range counted apart.
// The server chooses the buckets: kLatencyBuckets of them, fewer when the
// range is narrower than that many nanoseconds (then one nanosecond each);
// a width that does not divide the range is rounded up, so the last bucket
// may reach past the maximum, which stays excluded all the same.

#include <vector>

namespace sim::rx {

inline constexpr long long kLatencyBuckets = 100;

// A new tracker's range: up to one second.
inline constexpr long long kDefaultRangeMinimumNs = 0;
inline constexpr long long kDefaultRangeMaximumNs = 1000000000;

class LatencyHistogram {
public:
    // InvalidRangeBoundaries unless 0 <= minimum < maximum.
    LatencyHistogram(long long minimumNs = kDefaultRangeMinimumNs, long long maximumNs = kDefaultRangeMaximumNs);

    void add(long long latencyNs);

    long long minimumNs() const { return minimum_; }
    long long maximumNs() const { return maximum_; }
    long long bucketWidthNs() const { return width_; }
    int bucketCount() const { return static_cast<int>(buckets_.size()); }
    long long below() const { return below_; }
    long long above() const { return above_; }
    const std::vector<long long>& buckets() const { return buckets_; }

private:
    long long minimum_;
    long long maximum_;
    long long width_;
    std::vector<long long> buckets_;
    long long below_ = 0;
    long long above_ = 0;
};

} // namespace sim::rx
