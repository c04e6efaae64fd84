#include "sim/rx/FilterVerdicts.h"

#include <algorithm>

namespace sim {

bool FilterVerdicts::passes(const PacketFilter& filter, const Arrival& arrival)
{
    if (!arrival.planned) {
        ++judgements_;
        return filter.matches(arrival.bytes);
    }
    const std::weak_ptr<const PlannedFrame> key = arrival.planned;
    if (const auto found = verdicts_.find(key); found != verdicts_.end()) {
        return found->second;
    }
    if (verdicts_.size() >= pruneAt_) {
        std::erase_if(verdicts_, [](const auto& entry) { return entry.first.expired(); });
        pruneAt_ = std::max<std::size_t>(64, 2 * verdicts_.size());
    }
    ++judgements_;
    const bool verdict = filter.matches(arrival.bytes);
    verdicts_.emplace(key, verdict);
    return verdict;
}

} // namespace sim
