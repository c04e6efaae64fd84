/*
 * Fixes the bucket width once from the range, then places each latency by a single division.
 */
#include "sim/rx/LatencyHistogram.h"

#include <algorithm>
#include <string>

#include "communication/Exceptions.h"
#include "sim/Refusal.h"
#include "sim/traffic/Arithmetic.h"

namespace sim::rx {

namespace {

long long CheckedSpan(long long minimumNs, long long maximumNs)
{
    if (minimumNs < 0 || maximumNs <= minimumNs) {
        throw Refusal<Korbalux::Communication::InvalidRangeBoundaries>(std::to_string(minimumNs) + " .. " +
                                                                       std::to_string(maximumNs));
    }
    return maximumNs - minimumNs;
}

} // namespace

LatencyHistogram::LatencyHistogram(long long minimumNs, long long maximumNs) : minimum_(minimumNs), maximum_(maximumNs)
{
    // Checked before dividing: the span is at least 1, so neither count nor width can be zero.
    const long long span = CheckedSpan(minimumNs, maximumNs);
    const long long count = std::min(span, kLatencyBuckets);
    // Rounded up without adding first: a span near 2^63 would overflow.
    width_ = span / count + (span % count != 0 ? 1 : 0);
    // For 0 to 250 the width is 3, so 249 falls in bucket 83 and buckets 84 to 99 stay empty.
    buckets_.assign(static_cast<std::size_t>(count), 0);
}

void LatencyHistogram::add(long long latencyNs)
{
    if (latencyNs < minimum_) {
        ++below_;
    } else if (latencyNs >= maximum_) {
        ++above_;
    } else {
        // Width times count is never less than the span, so the index stays inside the list.
        ++buckets_[static_cast<std::size_t>((latencyNs - minimum_) / width_)];
    }
}

} // namespace sim::rx
