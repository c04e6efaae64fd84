#pragma once

// The frames of the runs that reach one receive line (what the ports of one
// traffic interface take in), one by one in the order they reach the switch:
// by time, then in the order the line took the runs, then by packet. The link
// acts on the way there (sim/traffic/Delivery.h): a frame it loses never
// reaches the switch, and its latency, jitter and reordering decide when one
// does. Each run's frames are looked at as they leave, no further ahead than
// the link's spread, so that what is held does not grow with the traffic.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/ExtraDelays.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {

// A run as one receive line sees it.
struct LineRun {
    std::shared_ptr<const StreamRun> run;
    // The order the line took it in: it breaks ties between runs at one instant.
    std::uint64_t order = 0;
    // When the line took it (it started then): none of its frames reaches the
    // switch before.
    long long addedNs = 0;
    // Whether the ports' receive counters count its frames (a stream's do);
    // every run's frames take the line.
    bool counted = true;
    // When it was replaced or its sender went: it sends nothing after. Its
    // stop (StreamRun::stopNs) ends it as well.
    std::optional<long long> endedNs;
    // Per frame template, the slots of the line's ports it reaches; empty for
    // a template that reaches none of them.
    std::vector<std::vector<std::size_t>> slots;
    // The largest and the smallest frame of those templates, bytes without
    // CRC (0 where not known: no frame is smaller).
    long long largestBytes = 0;
    long long smallestBytes = 0;
    // No two of its frames reach the switch closer together than the line
    // takes to carry the first of them: alone, none of them ever waits.
    bool spaced = false;

    // The last moment it may send at, as far as known: its stop or end.
    // Inline: asked per frame, and an optional handed back from out of line
    // stalls as it is read.
    std::optional<long long> endsNs() const
    {
        std::optional<long long> ends = run->stopNs;
        if (endedNs) {
            ends = ends ? std::min(*ends, *endedNs) : *endedNs;
        }
        return ends;
    }
    // The same, LLONG_MAX for none: a plain number, for the per-frame paths.
    long long endsNsOrNever() const
    {
        long long ends = run->stopNs.value_or(LLONG_MAX);
        if (endedNs) {
            ends = std::min(ends, *endedNs);
        }
        return ends;
    }
    // Packets that left by `atNs`, its stop and end applied.
    long long sentBy(long long atNs) const;
    // How many packets it sends in all, when that is known at `atNs`: from
    // its count, or from a stop or end made by then.
    std::optional<long long> finalPackets(long long atNs) const;
    // When packet `packet` leaves, and the earliest it can reach the switch.
    Wide departureNs(long long packet) const;
    Wide earliestAtSwitchNs(long long packet) const;
    // Whether, as known at `atNs`, every frame it sends has reached the
    // switch by then (a bound: the link's whole spread is allowed for).
    bool doneBy(long long atNs) const;
};

// Whether no two frames of `run` reach a line of `speedBps` closer together
// than the line takes to carry a frame of `largestBytes` (with preamble, CRC
// and gap): the least gap between two of its departures, less the most its
// link's jitter and reordering can add, is that long at least.
bool Spaced(const StreamRun& run, long long largestBytes, long long speedBps);

// One frame at the switch.
struct SwitchFrame {
    long long switchNs = 0;
    const LineRun* run = nullptr;
    long long packet = 0;
    // Its template and the use of that template.
    std::size_t frame = 0;
    long long use = 0;
};

class SwitchArrivals {
public:
    SwitchArrivals() = default;
    SwitchArrivals(const SwitchArrivals&) = delete;
    SwitchArrivals& operator=(const SwitchArrivals&) = delete;
    SwitchArrivals(SwitchArrivals&&) = default;
    SwitchArrivals& operator=(SwitchArrivals&&) = default;

    // Hands out the frames of `run` that reach the switch after `afterNs`.
    void add(std::shared_ptr<const LineRun> run, long long afterNs);
    // The next frame in order among those that reach the switch by
    // `untilNs`, written over `frame`; false when every such frame was
    // handed out. `untilNs` never goes back and lies at or before the
    // server's clock: a packet is looked at once it left. (Into the caller's
    // frame: one handed back by value is built with narrow stores and read
    // back wide, a stall per frame.)
    bool next(long long untilNs, SwitchFrame& frame);

    // Passes over every frame that reaches the switch before `beforeNs` (at
    // most the `untilNs` of the latest next() plus one), none of which is
    // handed out, for a line that drops them all; returns how many there
    // were, about (a run's lost or withheld packets may count). Does nothing,
    // and returns 0, with more than kPassOverSources runs, whose order would
    // cost more to mend than their frames to take.
    long long passOver(long long beforeNs);
    static constexpr std::size_t kPassOverSources = 4;

    // The runs that may still hand out a frame, as known at `atNs` (every
    // frame looked at and handed out, and no more to come, makes a run spent).
    std::vector<const LineRun*> live(long long atNs) const;
    // The earliest moment the next frame of a live run can reach the switch.
    Wide earliestNext(const LineRun* run) const;
    // Forgets the runs spent as known at `atNs`.
    void dropSpent(long long atNs);

    // Packets looked at and not handed out yet.
    std::size_t held() const;

private:
    struct Source {
        std::shared_ptr<const LineRun> line;
        long long afterNs = 0;
        // The first packet not looked at.
        long long nextPacket = 0;
        // (arrival at the switch, packet), the earliest first.
        std::priority_queue<std::pair<long long, long long>, std::vector<std::pair<long long, long long>>,
                            std::greater<>>
            pending;
        bool ready = false;
        // Of its run, fixed while it runs: the link's least delay, and
        // whether the link ever delays a frame more (jitter, reordering).
        Wide baseDelayNs = 0;
        Wide extraDelayNs = 0;
        bool delaysMore = false;
        // Per template, when it does.
        std::vector<ExtraDelays> extraDelays;
        // The packets that left in time to reach the switch by `limitUntilNs`,
        // as its run's stop and end stood then: worked out once per moment,
        // not once per frame.
        long long limitUntilNs = LLONG_MIN;
        long long limitEndsNs = LLONG_MAX;
        long long limit = 0;
    };
    struct Ready {
        long long switchNs;
        std::uint64_t order;
        long long packet;
        Source* source;
        bool operator>(const Ready& other) const
        {
            return std::tie(switchNs, order, packet) > std::tie(other.switchNs, other.order, other.packet);
        }
    };

    // Looks at packets of `source` that left in time to reach the switch by
    // `untilNs`, until none of those not looked at can come before its
    // earliest pending one.
    void fill(Source& source, long long untilNs);
    // Looks at `packet`, which leaves to reach the switch at `earliestNs` at
    // the earliest.
    void look(Source& source, long long packet, Wide earliestNs);
    // Puts `source` among the ready ones when its earliest pending frame
    // reaches the switch by `untilNs`.
    void offer(Source& source, long long untilNs);
    bool spent(const Source& source, long long atNs) const;

    std::vector<std::unique_ptr<Source>> sources_;
    std::priority_queue<Ready, std::vector<Ready>, std::greater<>> ready_;
    // The latest `untilNs` every source not ready was filled up to.
    std::optional<long long> filledUntil_;
};

} // namespace sim::traffic
