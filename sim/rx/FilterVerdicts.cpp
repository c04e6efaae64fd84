/*
 * Finds a verdict at the cheapest place that has it: the short recent_ array first, then the
 * verdicts_ map, and the filter itself only when both miss. What the map finds or the filter newly
 * decides is put into recent_, so a run of like packets ends at the first scan. Neither store
 * notes which filter gave a verdict, hence the need for forget when it changes.
 */
#include "sim/rx/FilterVerdicts.h"

#include <algorithm>
#include <string_view>

#include "sim/traffic/SendPlan.h"

namespace sim {

bool FilterVerdicts::passes(const PacketFilter& filter, const Arrival& arrival)
{
    if (filter.text().empty()) {
        return true; // no filter: nothing to judge
    }
    if (!arrival.planned) {
        ++judgements_;
        return filter.matches(arrival.bytes());
    }
    const std::vector<std::uint8_t>& bytes = arrival.bytes();
    std::string_view fieldBytes;
    if (const std::optional<PlannedField>& field = arrival.planned->field) {
        // Both ends are cut to the packet, so a field past a shortened packet's end gives fewer or
        // no bytes: offset 60 and length 8 in 64 bytes gives 60 to 64.
        const std::size_t from = std::min(static_cast<std::size_t>(field->offset), bytes.size());
        const std::size_t to = std::min(from + static_cast<std::size_t>(field->length), bytes.size());
        fieldBytes = std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
    }
    for (const Recent& recent : recent_) {
        if (recent.planned == arrival.planned && recent.variant.first == bytes.size() &&
            recent.variant.second == fieldBytes) {
            return recent.verdict;
        }
    }
    // The field bytes are copied only here; the scan above compares a view into the packet.
    Variant variant{bytes.size(), std::string(fieldBytes)};
    // A weak key lets an ended template go, and ordering by owner keeps its place in the map valid
    // after it expires.
    const std::weak_ptr<const PlannedFrame> key = arrival.planned;
    auto found = verdicts_.find(key);
    if (found != verdicts_.end()) {
        if (const auto verdict = found->second.find(variant); verdict != found->second.end()) {
            remember(arrival.planned, std::move(variant), verdict->second);
            return verdict->second;
        }
    } else {
        if (verdicts_.size() >= pruneAt_) {
            std::erase_if(verdicts_, [](const auto& entry) { return entry.first.expired(); });
            // With 50 templates left the next pruning waits for 100 entries, with 10 for 64, so
            // its cost is spread over many insertions.
            pruneAt_ = std::max<std::size_t>(64, 2 * verdicts_.size());
        }
        found = verdicts_.emplace(key, std::map<Variant, bool>{}).first;
    }
    ++judgements_;
    const bool verdict = filter.matches(bytes);
    // A variant not kept is judged on each of its packets, tags and all.
    if (found->second.size() < kMaxVariants) {
        found->second.emplace(variant, verdict);
        remember(arrival.planned, std::move(variant), verdict);
    }
    return verdict;
}

void FilterVerdicts::remember(const std::shared_ptr<const PlannedFrame>& planned, Variant variant, bool verdict)
{
    // A template's latest variant takes its place; a new template the oldest's.
    auto slot = std::find_if(recent_.begin(), recent_.end(),
                             [&planned](const Recent& recent) { return recent.planned == planned; });
    // Only a template not yet in the array moves nextRecent_ on, which wraps from 7 to 0.
    if (slot == recent_.end()) {
        slot = recent_.begin() + static_cast<std::ptrdiff_t>(nextRecent_);
        nextRecent_ = (nextRecent_ + 1) % kRecent;
    }
    *slot = Recent{planned, std::move(variant), verdict};
}

} // namespace sim
