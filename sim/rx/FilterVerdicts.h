#pragma once

// What a filter said about each distinct packet of a frame template. Packets
// of one template differ only in what the run varies per packet: their size
// (size modifier), their field modifier's value, their tags, and the automatic
// lengths and checksums that follow. The first two are what a filter on a
// frame's fields tells apart, and their combinations are few: each one is
// judged on its first arriving packet and that verdict stands for every later
// packet with the same size and field value. Tags (a time stamp, a sequence
// number, which differ in every packet) and the checksums over them are not
// told apart: a filter on them sees the first such packet's. Packets from no
// template are judged one by one, and so are those of a template whose
// variants outgrow kMaxVariants (a random field over a wide range).
//
// Verdicts are keyed by the template's planned object (Arrival::planned), so a
// restarted stream, which plans anew, is judged anew. Threads: the server's
// loop thread only.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "sim/rx/PacketFilter.h"
#include "sim/traffic/ArrivalFeed.h"

namespace sim {

class FilterVerdicts {
public:
    // Verdicts kept per template; beyond, its packets are judged one by one.
    static constexpr std::size_t kMaxVariants = 4096;

    // Whether the arrival passes `filter`, judged once per distinct packet of
    // a template. The caller forgets the verdicts whenever the filter changes.
    bool passes(const PacketFilter& filter, const Arrival& arrival);
    void forget()
    {
        verdicts_.clear();
        recent_ = {};
    }
    // How many times the filter ran, for tests of the caching.
    long long judgements() const { return judgements_; }

private:
    // A packet's size and the bytes of its field modifier's field.
    using Variant = std::pair<std::size_t, std::string>;

    // Templates of runs that ended stay until the next pruning, which happens
    // when the table has doubled since the last one.
    std::map<std::weak_ptr<const PlannedFrame>, std::map<Variant, bool>, std::owner_less<>> verdicts_;
    std::size_t pruneAt_ = 64;
    long long judgements_ = 0;
    // The latest verdicts kept, one per template: a line's packets come in
    // long runs of a few templates and variants, answered without a lookup.
    // Holding the template keeps its address from being taken by another.
    struct Recent {
        std::shared_ptr<const PlannedFrame> planned;
        Variant variant;
        bool verdict = false;
    };
    static constexpr std::size_t kRecent = 8;
    std::array<Recent, kRecent> recent_;
    std::size_t nextRecent_ = 0;
    void remember(const std::shared_ptr<const PlannedFrame>& planned, Variant variant, bool verdict);
};

} // namespace sim
