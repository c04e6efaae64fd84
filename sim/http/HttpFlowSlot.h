#pragma once

// One slot of a multi-session HTTP flow on a connected path (sim/http/HttpFlow.h
// tells the whole flow): its sessions one after the other, their heads and
// the one stream of segments they carry, read at any moment in closed form.
// Times are offsets from the slot's start (its first SYN), in ns.
//
// Session k begins as session k - 1 ended (by size) or a cycle after it (by
// duration); its handshake takes 2L (L the one-way latency); its request's head
// leaves the client then, taking its wire time, and reaches the server L
// later, which sends the answer's head, which reaches the client L later; its
// segments arrive after that. A session by size ends as its last segment
// arrived, one by duration its duration after its handshake.
//
// The slots of a cohort go alike and take turns on the line: each head and
// segment goes out once per slot, copy j (from 1) done its wire time * j /
// slots (rounded up) after the turns began, the slot that stands for the
// cohort last.
//
// Threads: the server's loop thread only.

#include <array>
#include <limits>
#include <utility>

#include "sim/http/HttpFlowSettings.h"
#include "sim/http/SessionHeads.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

inline constexpr long long kFlowUnlimited = std::numeric_limits<long long>::max();

enum class FlowSessionKind { Size, Duration, Unlimited };

struct FlowSessionShape {
    FlowSessionKind kind = FlowSessionKind::Unlimited;
    // Size sessions: segments each.
    long long segments = 0;
    // Duration sessions: the time after the handshake, and the whole cycle.
    long long durationNs = 0;
    traffic::Wide cycleNs = 0;
};

// Wire bytes a head of `bytes` takes in a segment of its own (0 where the
// path's segments take no wire time).
long long FlowHeadWire(const TcpPathPlan& plan, long long bytes);

// How the flow's sessions end over `plan`, its heads taking `headsWire` bytes
// on the wire together: by size where a session by size fits its duration
// alone on its lines.
FlowSessionShape FlowSessionShapeOf(const FlowSettings& settings, const TcpPathPlan& plan, long long headsWire);

// The bytes of `segments` carried in sessions of `shape`.
long long FlowBodyBytes(const FlowSessionShape& shape, const FlowSettings& settings, long long segmentBytes,
                        long long segments);

// How many of a head or segment's copies a cohort of `slots` slots sent by
// `atNs`, where it goes out over `wireNs` up to `doneNs`: all but the last
// copy, which is done with the slot that stands for the cohort.
long long FlowCopiesBy(traffic::Wide atNs, traffic::Wide doneNs, traffic::Wide wireNs, long long slots);
// When copy `copy` (from 1) of such a head or segment is done.
traffic::Wide FlowCopyDoneNs(traffic::Wide doneNs, traffic::Wide wireNs, long long copy, long long slots);

// Where one slot stands at a moment: the segments its sessions carried by then
// (arrived, and the lost among them), the sessions it completed and began, and
// its body time: how far its stream went (its handshakes, heads and trips left
// out).
struct FlowSlotProgress {
    traffic::LossPrefix carried;
    long long completed = 0;
    long long started = 0;
    traffic::Wide bodyNs = 0;
};

// How the slots of a group of waves go: their stream of segments, their
// heads, and the lost among the stream's first segment and among its first
// session's (by size; the losses never change, the paces may).
struct FlowGroupPace {
    SegmentStream stream;
    SessionHeads heads;
    long long firstLost = 0;
    long long firstSessionLost = 0;
    // Where a slot of the group stood at a moment (slot time) of at most `cap`
    // sessions (0: of any), the stream's times up to then kept since: at its
    // start, and at the group's latest change of pace and a one-way trip
    // later. A reading from there that finds the slot moved by less than a
    // segment counts no losses.
    struct Known {
        traffic::Wide elapsed = 0;
        long long cap = 0;
        FlowSlotProgress progress{{0, 0}, 0, 1, 0};
    };
    Known leaving;
    Known arriving;
};

// One slot of a cohort. Holds references: `shape` and `pace` outlive it.
class FlowSlot {
public:
    FlowSlot(const FlowSessionShape& shape, const FlowGroupPace& pace, long long oneWayNs)
        : shape_(shape),
          pace_(pace),
          stream_(pace.stream),
          heads_(pace.heads),
          firstLost_(pace.firstLost),
          firstSessionLost_(pace.firstSessionLost),
          oneWay_(oneWayNs)
    {
    }

    // Where the slot stands `elapsed` after its start, of at most `cap`
    // sessions: from the latest of the group's known places before it where
    // there is one (FlowGroupPace::Known).
    FlowSlotProgress at(traffic::Wide elapsed, long long cap) const;
    // When session `session` begins (and session - 1 ends).
    traffic::Wide sessionStart(long long session) const;
    // When the first session ends (by size or duration).
    traffic::Wide firstEnd() const;

    // Of the segment after those `progress` carried (of sessions at most
    // `cap`), the copies a cohort of `slots` slots had carried by then, and
    // whether it is one the link lost (each copy then sent twice); when the
    // segment is done and its time on the wire, in body time.
    struct Copies {
        long long count = 0;
        long long segment = 0;
        bool lost = false;
        traffic::Wide doneNs = 0;
        traffic::Wide wireNs = 0;
    };
    Copies bodyCopies(const FlowSlotProgress& progress, long long cap, long long slots) const;

    // When the slot's body segments (copies included) that `progress` and
    // `copies` hold first and last arrived, a cohort of `slots` slots; none
    // (the pair unset) where they hold none.
    std::pair<traffic::Wide, traffic::Wide> bodyArrivals(const FlowSlotProgress& progress, const Copies& copies,
                                                         long long slots) const;

    // When all of session `session`'s request's head and answer's head left.
    traffic::Wide requestLeaves(long long session) const;
    traffic::Wide answerLeaves(long long session) const;

private:
    // Where the slot stands, read in full.
    FlowSlotProgress counted(traffic::Wide elapsed, long long cap) const;
    // By duration or unlimited: the segments carried only where `carried`.
    FlowSlotProgress timed(traffic::Wide elapsed, long long cap, bool carried) const;
    // From where it stood at an earlier moment (`known`).
    FlowSlotProgress from(traffic::Wide elapsed, long long cap, const FlowGroupPace::Known& known) const;
    long long sessionsOf(long long segments) const;
    FlowSlotProgress sizedAt(traffic::Wide elapsed, long long cap) const;
    // When the slot's body time reaches `bodyNs`, in the session of segment
    // `segment` (by size) or of that body time (the others).
    traffic::Wide arrivalOf(traffic::Wide bodyNs, long long segment) const;

    const FlowSessionShape& shape_;
    const FlowGroupPace& pace_;
    const SegmentStream& stream_;
    const SessionHeads& heads_;
    long long firstLost_;
    long long firstSessionLost_;
    long long oneWay_;
    // A read asks for the latest sessions' starts a few times each: each costs
    // a count of the losses before it.
    mutable std::array<std::pair<long long, traffic::Wide>, 4> starts_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t nextStart_ = 0;
};

} // namespace sim
