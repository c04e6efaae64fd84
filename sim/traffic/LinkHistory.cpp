#include "sim/traffic/LinkHistory.h"

#include <algorithm>
#include <climits>

namespace sim {

LinkHistory::LinkHistory(const LinkImpairment& initial) : changes_{{LLONG_MIN, initial}} {}

void LinkHistory::set(long long atNs, const LinkImpairment& link)
{
    if (link == present()) {
        return;
    }
    if (changes_.size() > 1 && changes_.back().atNs == atNs) {
        changes_.back().link = link;
        // Back to what the moment had: no change at all.
        if (changes_[changes_.size() - 2].link == link) {
            changes_.pop_back();
        }
        return;
    }
    changes_.push_back({atNs, link});
}

long long LinkHistory::widestJitterNs(long long fromNs, long long toNs) const
{
    // The change in effect at `fromNs`: the last one made before it.
    auto change = std::lower_bound(changes_.begin() + 1, changes_.end(), fromNs,
                                   [](const Change& made, long long atNs) { return made.atNs < atNs; });
    --change;
    long long widest = change->link.jitterNs;
    for (++change; change != changes_.end() && change->atNs < toNs; ++change) {
        widest = std::max(widest, change->link.jitterNs);
    }
    return widest;
}

} // namespace sim
