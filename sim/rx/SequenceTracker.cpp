#include "sim/rx/SequenceTracker.h"

#include <algorithm>

namespace sim {

SequenceTracker::Space& SequenceTracker::space(std::uint64_t run, long long expected)
{
    if (last_ != nullptr && lastRun_ == run) {
        return *last_;
    }
    auto found = spaces_.find(run);
    if (found == spaces_.end()) {
        if (spaces_.size() >= kSequenceSpaces) {
            spaces_.erase(std::min_element(spaces_.begin(), spaces_.end(), [](const auto& a, const auto& b) {
                return a.second.heard < b.second.heard;
            }));
        }
        found = spaces_.emplace(run, Space{expected, 0}).first;
    }
    lastRun_ = run;
    last_ = &found->second;
    return found->second;
}

void SequenceTracker::add(std::uint64_t run, long long before, const std::optional<std::uint64_t>& sequence)
{
    if (!sequence) {
        ++counts_.invalid;
        return;
    }
    const auto wire = static_cast<std::uint32_t>(*sequence);
    // A new space expects the number the first packet it was to hear carried:
    // the number read less the packets before it, so that those go missing,
    // and a tag read from other bytes (a misplaced tag) makes no gap of its own.
    Space& space = this->space(run, static_cast<long long>(wire) - before);
    space.heard = ++heard_;
    // The distance on the 32-bit circle, so that numbers keep rising across a wrap.
    const auto distance = static_cast<std::int32_t>(wire - static_cast<std::uint32_t>(space.expected));
    if (distance < 0) {
        ++counts_.outOfSequence;
        return;
    }
    if (distance > 0) {
        counts_.missing += distance;
        counts_.biggestGap = std::max<long long>(counts_.biggestGap, distance);
    }
    space.expected += static_cast<long long>(distance) + 1;
}

} // namespace sim
