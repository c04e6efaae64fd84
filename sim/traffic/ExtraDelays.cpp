/*
 * Adds up a use's jitter share and, for some uses, a push behind the following use. Both draws are
 * keyed by the run's seed and the template, and ExtraDelaysOf prepares them once per template.
 */
#include "sim/traffic/ExtraDelays.h"

#include <algorithm>

#include "sim/SimConfig.h"

namespace sim::traffic {

// Halving rounds down, so a jitter of 5 ns spreads over 4.
Wide JitterSpread(const LinkImpairment& link) { return 2 * Wide(std::min(link.jitterNs / 2, link.latencyNs)); }

// spread_ must stay declared before jitterRange_, which reads it.
ExtraDelays::ExtraDelays(const StreamRun& run, std::size_t index)
    : run_(&run),
      index_(index),
      spread_(JitterSpread(run.link)),
      jitter_(run.seed, run.frames[index]->key, kJitterSalt),
      jitterRange_(spread_ + 1),
      reorder_(run.seed, run.frames[index]->key, kReorderSalt)
{
}

Wide ExtraDelays::of(long long use) const
{
    const StreamRun& run = *run_;
    const std::size_t frames = run.frames.size();
    // Templates take turns: use 2 of template 1 among 3 is frame 7.
    auto departure = [&](long long u) { return Offset(run, Clamp(Wide(index_) + Wide(u) * Wide(frames))); };
    Wide delay = spread_ > 0 ? jitterRange_.of(jitter_.at(static_cast<std::uint64_t>(use))) : 0;
    const int reorderPpm = run.link.reorderPpm;
    // The added spread and 1 ns put this use behind the next even when that one draws the longest
    // jitter.
    if (reorderPpm > 0 && Below(reorder_.at(static_cast<std::uint64_t>(use)), kPartsPerMillion) < reorderPpm) {
        // Behind the next use as planned, whether it leaves or not: how far
        // the sender got when someone looks must not move an arrival.
        delay += departure(use + 1) - departure(use) + spread_ + 1;
    }
    return delay;
}

std::vector<ExtraDelays> ExtraDelaysOf(const StreamRun& run)
{
    std::vector<ExtraDelays> delays;
    delays.reserve(run.frames.size());
    for (std::size_t index = 0; index < run.frames.size(); ++index) {
        delays.emplace_back(run, index);
    }
    return delays;
}

} // namespace sim::traffic
