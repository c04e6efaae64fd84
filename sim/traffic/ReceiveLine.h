#pragma once

// A receive line: what the ports of one traffic interface take in from the
// switch, which sends no more out of the line than its speed carries. Frames
// reach the switch as the link delivers them (sim/traffic/SwitchArrivals.h)
// and leave by the line in the order they came, each taking its bytes with
// preamble, CRC and the least gap at the line's speed. A frame that finds the
// line busy waits in the line's egress queue; one that would make the queue
// hold more than its size (the line time still owed to the frames before it,
// the rest of the one on the wire included, and its own) is dropped; one that
// finds the line idle is always sent. A frame arrives at its ports when the
// line starts carrying it: when it reached the switch, unless it waited. A
// frame of several ports of the line (a broadcast) takes the line once.
//
// Where no frame can wait (the line hears one run at a time, spaced so that
// each of its frames is carried before the next comes) counts follow from the
// run's plan in closed form (sim/traffic/Delivery.h), at any rate; elsewhere
// frames are taken one by one as they reach the switch. The line's past is a
// list of spans, each one run flowing freely (or none) or frames queued; a
// queued span keeps a checkpoint every kCheckpointFrames frames (when the
// line was busy until, each port's counts and the times and sizes since the
// checkpoint before), from which any moment since is worked out again. What
// lies before the earliest moment a reader may still ask for (the reach) is
// folded away: the counts stay, as totals, and the times and sizes since each
// port's counters restarted.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/EgressQueue.h"
#include "sim/traffic/SwitchArrivals.h"
#include "sim/traffic/WatchedFrames.h"

namespace sim::traffic {

// Frames a queued span takes between two checkpoints.
inline constexpr long long kCheckpointFrames = 16384;

class ReceiveLine {
public:
    // The earliest moment whose counts, times or sizes a reader may still ask
    // of a port; the line folds away what lies before.
    using Reach = std::function<long long(const Korbalux::RPC::RemoteId& port)>;

    // `queueBytes`: the egress queue's size (0 and up). `reach` outlives the
    // line; an empty one keeps everything.
    ReceiveLine(long long speedBps, long long queueBytes, const Reach& reach);
    ReceiveLine(const ReceiveLine&) = delete;
    ReceiveLine& operator=(const ReceiveLine&) = delete;
    ~ReceiveLine();

    long long speedBps() const { return speedBps_; }
    // The longest a frame can wait in the queue, in ns.
    long long maxWaitNs() const { return maxWaitNs_; }

    // The port's slot, which it gets when first named.
    Slot join(const Korbalux::RPC::RemoteId& port);
    // The port goes at `nowNs`: frames that reach the switch later no longer go to it.
    void leave(Slot slot, long long nowNs);

    // Takes in a run that starts at `nowNs` (LineRun::order and addedNs are set here).
    void addRun(const std::shared_ptr<LineRun>& run, long long nowNs);
    // The run sends nothing after `nowNs`; what is on its way still arrives.
    void endRun(const StreamRun* run, long long nowNs);

    // Decides every frame that reaches the switch by `untilNs`, which lies at
    // or before the server's clock.
    void advance(long long untilNs);
    // While the line takes its frames one by one, the moment through which
    // they are decided (ns); none while it flows freely, where advancing
    // costs nothing.
    std::optional<long long> queuedThroughNs() const
    {
        return spans_.back().queued ? std::optional<long long>(std::max(headNs_, spans_.back().fromNs)) : std::nullopt;
    }

    // What the slot's port took in by `atNs` of the counted runs (at or before
    // the server's clock; not before the reach).
    RxCounters delivered(Slot slot, long long atNs);
    // The times and sizes of what it took in after `afterNs` and by `byNs`.
    RxExtremes extremes(Slot slot, long long afterNs, long long byNs);
    // The port's counters restart: its times and sizes count what arrived
    // after `afterNs` (at or before the server's clock); those folded away
    // before are forgotten.
    void restart(Slot slot, long long afterNs);

    // For the receive hook (sim/traffic/ArrivalFeed.h): the line keeps the
    // frames of a watched run it carries from now on (and those in its queue
    // now, and the one it delivered at this very moment), until taken.
    void watch(const StreamRun* run);
    void unwatch(const StreamRun* run);
    // Whether the receive hook follows any of its runs.
    bool watched() const { return watched_.watching(); }
    // Hands `take` (called with a CarriedFrame) every frame kept of watched
    // runs that arrived at the line's ports by `untilNs`, in arrival order,
    // each once; the line advanced through `untilNs`.
    template <typename Take>
    void takeCarried(long long untilNs, Take&& take)
    {
        watched_.takeThrough(untilNs, take);
    }
    // Frames that reach the switch after then are taken one by one, and those
    // of watched runs come to the receive hook by takeCarried; LLONG_MAX
    // while the line flows freely.
    long long queuedAfterNs() const { return spans_.back().queued ? spans_.back().fromNs : LLONG_MAX; }
    // Whether a frame that reaches the switch at `atNs` was taken one by
    // one; otherwise it arrived at the ports as it reached the switch.
    // Inline, the last span first: asked per frame the receive hook looks at.
    bool queuedAt(long long atNs) const
    {
        const Span& last = spans_.back();
        return last.fromNs < atNs ? last.queued : spanAt(atNs).queued;
    }

    // For tests of what the line holds: whether it takes frames one by one
    // now, its spans, their checkpoints, and the frames looked at or queued
    // and not yet delivered.
    bool queued() const { return spans_.back().queued; }
    std::size_t spans() const { return spans_.size(); }
    std::size_t checkpoints() const;
    std::size_t held() const { return live_.arrivals.held() + live_.queue.size(); }
    // Frames worked out again so far for reads of past moments of a queued
    // span (what such reads cost, for pricing them in turns).
    std::uint64_t pastFramesWalked() const { return pastFramesWalked_; }

private:
    struct SlotState {
        Korbalux::RPC::RemoteId port;
        std::optional<long long> goneNs;
        long long restartNs = LLONG_MIN;
        // Times and sizes folded away, since the restart.
        RxExtremes folded;
    };
    struct Checkpoint {
        // Every frame that reaches the switch by then is decided (and none
        // came after that and before `throughNs`).
        long long atNs = 0;
        // The line is busy until then (ns times the line's speed).
        Wide freeAt = 0;
        // Runs the line took before (LineRun::order below this).
        std::uint64_t ordersKnown = 0;
        // Per slot: taken in by `throughNs` (at or after `atNs`), and the
        // times and sizes since the checkpoint before's.
        long long throughNs = 0;
        std::vector<RxCounters> delivered;
        std::vector<RxExtremes> chunk;
    };
    struct Span {
        // It holds what reaches the switch after then (and arrives at the ports after then).
        long long fromNs = LLONG_MIN;
        bool queued = false;
        // Per slot, taken in by fromNs.
        std::vector<RxCounters> base;
        // Flowing: its run (none: nothing comes), the run's own counts by
        // fromNs per slot, and when the line was busy until at fromNs.
        std::shared_ptr<const LineRun> flowing;
        std::vector<RxCounters> flowBase;
        Wide freeAtStart = 0;
        // Queued: every run that took part, and the checkpoints, the first at fromNs.
        std::vector<std::shared_ptr<const LineRun>> runs;
        std::vector<Checkpoint> checkpoints;
    };
    using Taken = LineFrame;
    // The last span while queued: frames taken one by one.
    struct Live {
        explicit Live(long long speedBps) : queue(speedBps) {}
        SwitchArrivals arrivals;
        Wide freeAt = 0;
        EgressQueue queue;
        std::vector<RxCounters> delivered;
        std::vector<RxExtremes> chunk;
        long long sinceCheckpoint = 0;
        std::optional<long long> lastSwitchNs;
        // Frames arriving at the ports by then are counted in `delivered`.
        long long deliveredThroughNs = LLONG_MIN;
        // The latest frame delivered: a run watched from that moment on is
        // handed it still (the line's frames arrive at distinct moments).
        std::optional<Taken> lastDelivered;
        // The frame reaching the switch, and what is decided of it.
        SwitchFrame arriving;
        Taken deciding;
    };
    // What the line does with a frame that reaches the switch, given when it
    // is busy until (updated when it takes the frame), written over `taken`
    // (its storage reused: a frame handed back by value stalls as it is read);
    // whether some port of the line takes it then.
    bool decide(const SwitchFrame& frame, Wide& freeAt, Taken& taken) const;
    // The slots of template `frame` of `run` that take a frame reaching the
    // switch at `switchNs` (gone ports and ports not listening then left out)
    // into `own`; whether some are left out.
    bool takers(const LineRun& run, std::size_t frame, long long switchNs, std::vector<Slot>& own) const;
    // Whether the queue dropped it.
    bool takeLive(const SwitchFrame& frame);
    // The moment before which every frame that reaches the switch is
    // dropped, the line being busy until `freeAt`: the queue could not hold
    // the smallest frame of any run the line took then. At most `untilNs` + 1.
    long long droppedBefore(Wide freeAt, long long untilNs) const;
    // Delivers the queued frames that arrive by `untilNs`.
    void deliverLive(long long untilNs);
    // A checkpoint once every frame that reaches the switch by `atNs` is
    // decided (and delivered by then).
    void checkpointLive(long long atNs);
    // At a checkpoint: a queued span that can go on as one run flowing
    // freely becomes one. Whether it did.
    bool flowFrom(const Checkpoint& checkpoint);
    // The checkpoint a walk for moments after `afterNs` starts from.
    std::size_t replayStart(const Span& span, long long afterNs) const;

    // The span that holds `atNs`.
    const Span& spanAt(long long atNs) const;
    // Live anew, for a new span or a span that flows freely.
    void resetLive();
    // What a flowing run took in at each slot by `atNs`.
    std::vector<RxCounters> heard(const LineRun& run, long long atNs) const;
    RxCounters heardAt(const LineRun& run, Slot slot, long long atNs) const;
    // Taken in at each slot by `atNs`, within `span` (not queued).
    std::vector<RxCounters> flowed(const Span& span, long long atNs) const;
    // When the line is busy until at `atNs`, within `span` (not queued).
    Wide freeAtIn(const Span& span, long long atNs) const;
    // The times and sizes of what the slot took in over (lo, hi], within `span`.
    void extremesIn(const Span& span, Slot slot, long long lo, long long hi, RxExtremes& into);
    void addTaken(const Taken& taken, std::vector<RxCounters>* counters, std::vector<RxExtremes>* extremes) const;

    // Reads of past moments of a queued span (sim/traffic/ReceiveLinePast.cpp):
    // what the slot took in by `atNs`, and the times and sizes of what it
    // took in over (afterNs, byNs], both at or after the span's first
    // checkpoint and at or before the line's head.
    struct PastWalk;
    struct PastWalks;
    RxCounters pastDelivered(const Span& span, Slot slot, long long atNs);
    void pastExtremes(const Span& span, Slot slot, long long afterNs, long long byNs, RxExtremes& into);
    // A walk of `span` that stopped at `fromNs` and at `toNs` (from <= to).
    PastWalk& walkStoppingAt(const Span& span, long long fromNs, long long toNs);

    // Folds away what lies before the reach.
    void fold();
    long long reach() const;

    long long speedBps_;
    Wide queueScaled_;
    long long maxWaitNs_;
    const Reach& reach_;
    std::vector<SlotState> slots_;
    bool anyGone_ = false;
    std::deque<Span> spans_;
    Live live_;
    // Every frame that reached the switch by then was decided.
    long long headNs_ = LLONG_MIN;
    std::uint64_t nextOrder_ = 0;
    // The smallest frame of the runs it took, bytes without CRC.
    long long smallestBytes_ = LLONG_MAX;
    std::map<const StreamRun*, std::weak_ptr<LineRun>> runs_;
    long long foldedThroughNs_ = LLONG_MIN;
    std::unique_ptr<PastWalks> past_;
    std::uint64_t pastFramesWalked_ = 0;

    WatchedFrames watched_;
};

} // namespace sim::traffic
