#include "sim/rx/FilterVerdicts.h"

#include <algorithm>

#include "sim/traffic/SendPlan.h"

namespace sim {

bool FilterVerdicts::passes(const PacketFilter& filter, const Arrival& arrival)
{
    if (!arrival.planned) {
        ++judgements_;
        return filter.matches(*arrival.bytes);
    }
    Variant variant{arrival.bytes->size(), {}};
    if (const std::optional<PlannedField>& field = arrival.planned->field) {
        const std::size_t from = std::min(static_cast<std::size_t>(field->offset), arrival.bytes->size());
        const std::size_t to = std::min(from + static_cast<std::size_t>(field->length), arrival.bytes->size());
        variant.second.assign(arrival.bytes->begin() + static_cast<std::ptrdiff_t>(from),
                              arrival.bytes->begin() + static_cast<std::ptrdiff_t>(to));
    }
    const std::weak_ptr<const PlannedFrame> key = arrival.planned;
    auto found = verdicts_.find(key);
    if (found != verdicts_.end()) {
        if (const auto verdict = found->second.find(variant); verdict != found->second.end()) {
            return verdict->second;
        }
    } else {
        if (verdicts_.size() >= pruneAt_) {
            std::erase_if(verdicts_, [](const auto& entry) { return entry.first.expired(); });
            pruneAt_ = std::max<std::size_t>(64, 2 * verdicts_.size());
        }
        found = verdicts_.emplace(key, std::map<Variant, bool>{}).first;
    }
    ++judgements_;
    const bool verdict = filter.matches(*arrival.bytes);
    if (found->second.size() < kMaxVariants) {
        found->second.emplace(std::move(variant), verdict);
    }
    return verdict;
}

} // namespace sim
