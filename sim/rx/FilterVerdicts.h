#pragma once

// What a filter said about each frame template. Packets of one template differ
// only in what the run varies per packet (size, field modifier value, tags,
// automatic lengths and checksums), so the verdict on a template's first
// arriving packet stands for all of them: filtering costs one BPF run per
// template and run, however many packets follow. Packets from no template are
// judged one by one.
//
// Verdicts are keyed by the template's planned object (Arrival::planned), so a
// restarted stream, which plans anew, is judged anew. Threads: the server's
// loop thread only.

#include <cstddef>
#include <map>
#include <memory>

#include "sim/rx/PacketFilter.h"
#include "sim/traffic/ArrivalFeed.h"

namespace sim {

class FilterVerdicts {
public:
    // Whether the arrival passes `filter`, judged once per template. The
    // caller forgets the verdicts whenever the filter changes.
    bool passes(const PacketFilter& filter, const Arrival& arrival);
    void forget() { verdicts_.clear(); }
    // How many times the filter ran, for tests of the caching.
    long long judgements() const { return judgements_; }

private:
    // Templates of runs that ended stay until the next pruning, which happens
    // when the table has doubled since the last one.
    std::map<std::weak_ptr<const PlannedFrame>, bool, std::owner_less<>> verdicts_;
    std::size_t pruneAt_ = 64;
    long long judgements_ = 0;
};

} // namespace sim
