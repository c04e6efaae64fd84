#include "sim/rx/SequenceTracker.h"

#include <algorithm>

namespace sim {

void SequenceTracker::add(std::optional<std::uint64_t> sequence)
{
    if (!sequence) {
        ++counts_.invalid;
        return;
    }
    const auto wire = static_cast<std::uint32_t>(*sequence);
    if (!expected_) {
        expected_ = wire;
        ++*expected_;
        return;
    }
    // The distance on the 32-bit circle, so that numbers keep rising across a wrap.
    const auto distance = static_cast<std::int32_t>(wire - static_cast<std::uint32_t>(*expected_));
    const long long number = *expected_ + distance;
    if (number < *expected_) {
        ++counts_.outOfSequence;
        if (awaited_.erase(number) > 0) {
            --counts_.missing;
        }
        return;
    }
    const long long gap = number - *expected_;
    if (gap > 0) {
        counts_.missing += gap;
        counts_.biggestGap = std::max(counts_.biggestGap, gap);
        for (long long skipped = std::max(*expected_, number - kAwaitedWindow); skipped < number; ++skipped) {
            awaited_.insert(skipped);
        }
        awaited_.erase(awaited_.begin(), awaited_.lower_bound(number - kAwaitedWindow));
    }
    expected_ = number + 1;
}

} // namespace sim
