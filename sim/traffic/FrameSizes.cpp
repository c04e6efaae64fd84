/*
 * Works out sizes and byte totals for a planned frame whose size is fixed, climbs in steps or
 * cycles through a table. Uses are numbered from 0, and ranges include `from` but not `to`.
 * BytesOf totals a prefix of uses, so Merge gets a range by subtracting two prefixes, and
 * SizeCounts subtracts per-size counts in the same way. SizeRange finds the extremes with SizeOf,
 * and Merge folds them into the transmit counters.
 */
#include "sim/traffic/FrameSizes.h"

#include <algorithm>

namespace sim::traffic {

using Korbalux::RPC::RemoteId;

long long SizeOf(const PlannedFrame& frame, long long use)
{
    switch (frame.sizes) {
    case PlannedFrame::Sizes::Fixed:
        return static_cast<long long>(frame.bytes.size());
    case PlannedFrame::Sizes::Growing:
        // A size is held for `iteration` uses, then grows by `step`, and wraps after
        // `distinctSizes` sizes. With low 64, step 10, iteration 2 and 3 sizes, uses 0 to 6 give
        // 64, 64, 74, 74, 84, 84, 64. Both `iteration` and `distinctSizes` must be at least 1, as
        // they divide here.
        return frame.low + ((use / frame.iteration) % frame.distinctSizes) * frame.step;
    case PlannedFrame::Sizes::Random:
        return frame.table[static_cast<std::size_t>(use % kRandomSizePeriod)];
    }
    return 0;
}

long long LargestSize(const PlannedFrame& frame)
{
    switch (frame.sizes) {
    case PlannedFrame::Sizes::Fixed:
        return static_cast<long long>(frame.bytes.size());
    case PlannedFrame::Sizes::Growing:
        return frame.low + (frame.distinctSizes - 1) * frame.step;
    case PlannedFrame::Sizes::Random:
        // Taken from the frame's `high` without reading the table, so it needs no filled table.
        return frame.high;
    }
    return 0;
}

long long SmallestSize(const PlannedFrame& frame)
{
    switch (frame.sizes) {
    case PlannedFrame::Sizes::Fixed:
        return static_cast<long long>(frame.bytes.size());
    case PlannedFrame::Sizes::Growing:
        return std::min(frame.low, frame.low + (frame.distinctSizes - 1) * frame.step);
    case PlannedFrame::Sizes::Random:
        // min_element on an empty table would return end(), which must not be dereferenced, so an
        // unfilled table answers `low`.
        return frame.table.empty() ? frame.low : *std::min_element(frame.table.begin(), frame.table.end());
    }
    return 0;
}

// Closed form, so the cost does not grow with `uses`. The products are made in Wide before
// anything is narrowed.
Wide BytesOf(const PlannedFrame& frame, long long uses)
{
    switch (frame.sizes) {
    case PlannedFrame::Sizes::Fixed:
        return Wide(uses) * static_cast<long long>(frame.bytes.size());
    case PlannedFrame::Sizes::Growing: {
        // Whole cycles are counted first, then whole steps of the unfinished cycle, then the uses
        // left on the current step. With low 64, step 10, iteration 2 and 3 sizes, a cycle is 6
        // uses and 444 bytes. For 9 uses that is one cycle (444), one full step (2 * 64) and one
        // use of 74, 646 in all.
        const Wide cycle = Wide(frame.distinctSizes) * frame.iteration;
        const Wide cycleBytes =
            Wide(frame.iteration) * (Wide(frame.distinctSizes) * frame.low +
                                     Wide(frame.step) * frame.distinctSizes * (frame.distinctSizes - 1) / 2);
        const Wide cycles = uses / cycle;
        const Wide rest = uses - cycles * cycle;
        const Wide steps = rest / frame.iteration;
        const Wide left = rest - steps * frame.iteration;
        return cycles * cycleBytes +
               Wide(frame.iteration) * (steps * frame.low + Wide(frame.step) * steps * (steps - 1) / 2) +
               left * (frame.low + steps * frame.step);
    }
    case PlannedFrame::Sizes::Random: {
        const Wide periods = uses / kRandomSizePeriod;
        const long long rest = uses % kRandomSizePeriod;
        // tablePrefix[n] has to be the sum of the first n table entries, so it needs
        // kRandomSizePeriod + 1 of them: the last is a full period's bytes.
        return periods * frame.tablePrefix[kRandomSizePeriod] + frame.tablePrefix[static_cast<std::size_t>(rest)];
    }
    }
    return 0;
}

std::pair<long long, long long> SizeRange(const PlannedFrame& frame, long long from, long long to)
{
    switch (frame.sizes) {
    case PlannedFrame::Sizes::Fixed:
        return {static_cast<long long>(frame.bytes.size()), static_cast<long long>(frame.bytes.size())};
    case PlannedFrame::Sizes::Growing: {
        const Wide cycle = Wide(frame.distinctSizes) * frame.iteration;
        const long long first = SizeOf(frame, from);
        const long long last = SizeOf(frame, to - 1);
        // A range that crosses into another cycle holds the last use of one and the first use of
        // the next, so it has both ends of the growth. Within a single cycle the first and last
        // uses are enough.
        if (Wide(to) - from >= cycle || from / cycle != (to - 1) / cycle) {
            return {frame.low, frame.low + (frame.distinctSizes - 1) * frame.step};
        }
        return {first, last};
    }
    case PlannedFrame::Sizes::Random: {
        // The table repeats after kRandomSizePeriod uses, so a longer range shows no further sizes
        // and the scan stays bounded.
        const long long span = std::min<long long>(to - from, kRandomSizePeriod);
        long long low = SizeOf(frame, from);
        long long high = low;
        for (long long use = from; use < from + span; ++use) {
            low = std::min(low, SizeOf(frame, use));
            high = std::max(high, SizeOf(frame, use));
        }
        return {low, high};
    }
    }
    return {0, 0};
}

void Merge(TxCounters& into, const PlannedFrame& frame, long long from, long long to)
{
    // An empty range must leave the counters alone: SizeRange needs at least one use, and a
    // minimum or maximum may still be unset.
    if (to <= from) {
        return;
    }
    into.packets += to - from;
    into.bytes = Clamp(Wide(into.bytes) + BytesOf(frame, to) - BytesOf(frame, from));
    const auto [low, high] = SizeRange(frame, from, to);
    into.minimumSize = into.minimumSize ? std::min(*into.minimumSize, low) : low;
    into.maximumSize = into.maximumSize ? std::max(*into.maximumSize, high) : high;
}

std::map<long long, long long> SizeCounts(const PlannedFrame& planned, long long from, long long to)
{
    std::map<long long, long long> counts;
    // Uses before `uses` of each size; sizes are few (at most the MDL), uses may be many.
    auto countBelow = [&](long long uses, long long sign) {
        switch (planned.sizes) {
        case PlannedFrame::Sizes::Fixed:
            counts[static_cast<long long>(planned.bytes.size())] += sign * uses;
            break;
        case PlannedFrame::Sizes::Growing: {
            const long long cycle = planned.distinctSizes * planned.iteration;
            const long long cycles = uses / cycle;
            const long long rest = uses % cycle;
            for (long long s = 0; s < planned.distinctSizes; ++s) {
                // Uses of size number s in the unfinished cycle, from none to a full `iteration`.
                // With iteration 2 and 3 left over, the three sizes get 2, 1 and 0.
                const long long partial = std::clamp(rest - s * planned.iteration, 0LL, planned.iteration);
                counts[planned.low + s * planned.step] += sign * (cycles * planned.iteration + partial);
            }
            break;
        }
        case PlannedFrame::Sizes::Random: {
            const long long periods = uses / kRandomSizePeriod;
            const long long rest = uses % kRandomSizePeriod;
            for (long long i = 0; i < kRandomSizePeriod; ++i) {
                // Adds rather than assigns, since the same size may stand at several places in the
                // table.
                counts[planned.table[static_cast<std::size_t>(i)]] += sign * (periods + (i < rest ? 1 : 0));
            }
            break;
        }
        }
    };
    countBelow(to, 1);
    countBelow(from, -1);
    // Sizes used only before `from` cancel to zero, and sizes not yet reached were entered with
    // zero; both go.
    std::erase_if(counts, [](const auto& entry) { return entry.second == 0; });
    return counts;
}

} // namespace sim::traffic
