#pragma once

// The link's settings with the moments they took effect ("Sim.Link.Set"), so
// that a figure of a past moment reads the link of that moment, not the
// present one. A change made at a moment applies to what happens after it:
// the moment itself keeps the link before (a history boundary there is taken
// before the command), while what the command's moment plans from then on
// (a stream or a connection started after it) takes the present link.
//
// Threads: the server's loop thread only.

#include <vector>

#include "sim/SimConfig.h"

namespace sim {

class LinkHistory {
public:
    explicit LinkHistory(const LinkImpairment& initial);

    // The link from after `atNs` on; `atNs` never goes back. A second change
    // at the same moment replaces the first, and one that changes nothing is
    // not kept.
    void set(long long atNs, const LinkImpairment& link);

    const LinkImpairment& present() const { return changes_.back().link; }

    // The widest jitter (ns) the link had at any moment from `fromNs` to
    // `toNs`, both included: what spreads the delays of what crossed it then.
    long long widestJitterNs(long long fromNs, long long toNs) const;

    // The settings kept, the first one included.
    std::size_t size() const { return changes_.size(); }

private:
    struct Change {
        // It applies after this moment; the first one always.
        long long atNs;
        LinkImpairment link;
    };
    std::vector<Change> changes_;
};

} // namespace sim
