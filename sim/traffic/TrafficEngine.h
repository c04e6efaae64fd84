#pragma once

// The simulated server's traffic: what the running streams have sent and what
// the ports have received by any moment.
//
// Starting a stream fixes a plan: the departure offset of every packet (initial
// wait, gap, count, timing modifier), the size and bytes of every packet (frame
// templates in turn, size and field modifiers, tags, automatic header fields)
// and, per frame template, the ports that hear it through the virtual switch
// (destination MAC, broadcast or unknown to every other port, only within one
// VLAN segment). Counts at time t are then computed from the plan in closed
// form, so a stream of ten million frames per second costs what one of ten
// does; nothing is generated per frame, except for the ports a receive hook
// subscribed to (sim/traffic/ArrivalFeed.h) and the receive lines where frames
// converge or come faster than the line carries them, which take them one by
// one (sim/traffic/ReceiveLine.h). Link jitter and reordering only cost the
// packets whose arrival falls within that much of the moment asked for (at
// most kMaxBoundaryPackets are looked at one by one).
//
// Randomness (normal-distribution timing, random sizes and field values, the
// jitter, loss and reordering) is a hash of the server's seed, the object's id
// and the packet index: the same seed gives the same traffic.
//
// The parts, one concern each, under sim/traffic/: send plans (SendPlan.h),
// frame sizes (FrameSizes.h), packet bytes (PacketBytes.h), delivery through
// the switch and link (Delivery.h), the receive lines of the interfaces
// (SwitchArrivals.h, ReceiveLine.h), receive accounting (ReceiveAccounting.h),
// the receive and send hooks (ArrivalFeed.h), and what captures and packet
// dumps see of every port, the families' own frames included (FrameTap.h,
// built with FrameBuilding.h). This class ties them to the objects and the
// clock.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/SimClock.h"
#include "sim/ServeLater.h"
#include "sim/SimConfig.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/ArrivalFeed.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameTap.h"
#include "sim/traffic/LineDemand.h"
#include "sim/traffic/LinkHistory.h"
#include "sim/traffic/PacketBytes.h"
#include "sim/traffic/ReceiveAccounting.h"
#include "sim/traffic/SendPlan.h"

namespace sim {

class TrafficEngine {
public:
    // `objects` and `clock` belong to the same server state and outlive the engine's use.
    TrafficEngine(ObjectTable& objects, SimClock& clock, TrafficSettings settings);

    const TrafficSettings& settings() const { return settings_; }
    long long now() const { return clock_.nowNs(); }
    // Applies to streams started afterwards; running ones keep the link they
    // started with. Kept with its moment, the clock's now, in linkHistory().
    void setLink(const LinkImpairment& link)
    {
        settings_.link = link;
        links_.set(clock_.nowNs(), link);
    }
    // The link's settings since the server started, each with its moment.
    const LinkHistory& linkHistory() const { return links_; }

    // ---- Transmission --------------------------------------------------------

    // What the transmitting streams ask of each traffic interface, summed
    // exactly, while many start at one moment (a port's streams, many
    // ports'), so that each start is weighed against those before it without
    // counting them all again.
    using InterfaceDemands = std::map<Korbalux::RPC::RemoteId, traffic::LineDemand>;

    // Starts a stream that is not transmitting: a new run from `nowNs`, counters
    // from zero. A stream that is transmitting keeps its run. A run that would
    // make the streams of its interface ask more than its speed (each stream's
    // largest frame with preamble, CRC and the least gap once per gap, summed
    // without rounding: streams that fill the line exactly all run) sends nothing and says so in its runtime status, as
    // one that asks more alone does; the streams transmitting then, those started before it at the same moment
    // included, keep theirs. `demands`, when given, holds what the streams of starts at this moment ask (filled as
    // needed).
    void startStream(StreamObject& stream, long long nowNs, InterfaceDemands* demands = nullptr);
    void stopStream(StreamObject& stream, long long nowNs);
    // Every stream of the port, in the order the streams were made; hooks for
    // "Port.Start", "Port.Stop" and the server's start and stop of many ports
    // (which pass one `demands` for all of them, so that the ports' streams
    // are weighed in the order the ports start).
    void portStarted(const Korbalux::RPC::RemoteId& port, long long nowNs, InterfaceDemands* demands = nullptr);
    void portStopped(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // Registers with the object table what the engine does as ports, streams,
    // frames and field modifiers go. Called once the table is built (it is
    // built after the engine).
    void attachDestroyHooks();

    // `restarting(id, atNs, cleared)` is told, before it happens, that the
    // counters of stream or frame `id` (a new run; cleared: a clear) or the
    // receive counters of port `id` (cleared: a reset) start again at `atNs`,
    // so that whatever samples them takes them up to that moment first.
    void onCountersRestart(std::function<void(const Korbalux::RPC::RemoteId&, long long, bool)> restarting)
    {
        restarting_ = std::move(restarting);
    }

    // The traffic interfaces whose receive lines the stream's current run
    // takes (none once it ended): what its stop changes.
    std::vector<Korbalux::RPC::RemoteId> receiveInterfacesOf(const StreamObject& stream) const
    {
        return stream.run ? receiving_.interfacesOf(*stream.run) : std::vector<Korbalux::RPC::RemoteId>{};
    }
    // Whether the stream is sending now or will send more without a new start:
    // settings that change the plan are refused meanwhile.
    bool isTransmitting(const StreamObject& stream, long long nowNs) const;

    // ---- Counters ------------------------------------------------------------

    TxCounters streamCounters(const StreamObject& stream, long long nowNs) const;
    TxCounters frameCounters(const FrameObject& frame, long long nowNs) const;
    // Packets sent per frame size by one frame (its size modifier's counters).
    std::map<long long, long long> frameSizeCounts(const FrameObject& frame, long long nowNs) const;
    void clearStreamCounters(StreamObject& stream, long long nowNs);
    void clearFrameCounters(const FrameObject& frame, long long nowNs);
    // What the port received since its counters were last reset (or since the
    // server started). A moment before that reset reads as nothing received.
    RxCounters receiveCounters(const Korbalux::RPC::RemoteId& port, long long nowNs) const;
    // The times and sizes of what arrived at the port after `afterNs` and by
    // `byNs`, since its counters were last reset.
    RxExtremes receiveExtremes(const Korbalux::RPC::RemoteId& port, long long afterNs, long long byNs) const;
    // Hook for "Port.ResetCounters": counting starts again from `nowNs`. Frames
    // still on the wire then count when they arrive.
    void resetReceiveCounters(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // When the port's receive counters were last reset; -1 when never.
    long long lastReceiveResetNs(const Korbalux::RPC::RemoteId& port) const;
    // Tells per port the earliest moment whose receive counters, times or
    // sizes a reader may still ask for (its history's oldest boundary): what
    // lies before is folded into totals (sim/traffic/ReceiveAccounting.h).
    // Without it every moment is kept.
    void setReceiveReach(traffic::ReceiveLine::Reach reach) { receiving_.setReach(std::move(reach)); }
    // The receive line of the port's interface (sim/traffic/ReceiveLine.h),
    // for tests of what it keeps; none for a receiver that is no port.
    const traffic::ReceiveLine* receiveLine(const Korbalux::RPC::RemoteId& port) const
    {
        return receiving_.lineOf(port);
    }

    // ---- Receive hook ----------------------------------------------------------

    // `handler` is handed every packet that arrives at `port` from now on (see
    // sim/traffic/ArrivalFeed.h), until unsubscribed or the port goes. Returns
    // the id that ends the subscription.
    std::uint64_t subscribeArrivals(const Korbalux::RPC::RemoteId& port, ArrivalHandler handler);
    void unsubscribeArrivals(std::uint64_t subscription);
    // Hands out what arrived by `nowNs`; called as the server's clock moves.
    // It goes in slices of time (ArrivalFeed::deliver); after each, the
    // families that send on a schedule of their own are brought up to the
    // slice's end (addScheduledSender) and the frames watched are handed out
    // up to then.
    void deliverArrivals(long long nowNs);
    // Brings the receive hooks up to `untilNs` (at or before the server's
    // clock), with the lines their packets take, in steps of a fraction of a
    // turn's work each, the step's length following what the last one cost:
    // ServeLater (sim/ServeLater.h) once `turn` is spent and work is left.
    // What arrives does not depend on the steps. A line nobody watches is
    // left to its readers: its frames cost nothing until one asks.
    void catchUp(long long untilNs, TurnBudget& turn);
    // Brings the receive line of `port` up to `untilNs` (at or before the
    // server's clock) the same way, for a reader about to take the port's
    // counts there: ServeLater once `turn` is spent and frames are left, so
    // that a line nobody watched, read after a long stretch of queued
    // frames, is worked out in turns. Nothing to do for a line flowing freely
    // or a receiver that is no port; the counts do not depend on the steps.
    void bringReceiveLineUp(const Korbalux::RPC::RemoteId& port, long long untilNs, TurnBudget& turn) const;
    // Whether the receive hooks follow the port's line frame by frame, or
    // are to start following it, and stand before `untilNs`: bringing it up
    // there ahead of them would keep every frame between for them, or lose
    // those frames to them, so a reader waits for the catch-up.
    bool receiveHooksBehind(const Korbalux::RPC::RemoteId& port, long long untilNs) const;
    // Packets and frames held to be handed out: those the receive hook looked
    // at (on the wire, or due in the slice under way) and the sightings the
    // frame tap holds; for tests of the slicing.
    std::size_t heldForDelivery() const { return arrivals_.inHand() + tap_.waiting(); }

    // ---- What captures and packet dumps see ------------------------------------

    // `handler` is handed every frame that `ports` send or receive (as
    // `directions` say) from now on, the streams' packets and the families'
    // frames in one time order (sim/traffic/FrameTap.h), until unwatched; a
    // port that goes leaves the set. Returns the id that ends it.
    std::uint64_t watchFrames(const std::vector<Korbalux::RPC::RemoteId>& ports,
                              traffic::FrameTap::Directions directions, TapHandler handler);
    void unwatchFrames(std::uint64_t watcher);
    // A frame a family sends or receives on a port (ARP, an echo request, a
    // DHCP message, ...): `build` runs only when someone watches the route
    // (FrameTap::post). At or before the last delivery, it is handed out at
    // the next one.
    void recordFrame(const FrameRoute& route, const FrameBuild& build) { tap_.post(route, build); }
    // Whether someone watches the route: a family that sends many frames at
    // once (a loop caught up) builds them one by one only then.
    bool watchesFrames(const FrameRoute& route) const { return tap_.watches(route); }
    // `catchUp` brings a family that sends on a schedule of its own (echo
    // loops, renewals, reports, membership schedules) up to the time given and
    // no further, handing its frames over, and returns when it sends next (the
    // largest long long when nothing is scheduled). The engine calls it at
    // every move of the clock, with each slice's end, before it hands out the
    // slice's watched frames, whether anyone watches or not: what such a
    // sender does depends on the state at its moment (who answers, who
    // listens), which the next command may change. It must not deliver
    // arrivals itself. `framesDue`, when given, tells how many frames a
    // catch-up to the time given would hand over (an upper bound will do), so
    // that a slice holds a slice's worth of them: a family without it has its
    // frames of a whole move in one slice.
    void addScheduledSender(std::function<long long(long long untilNs)> catchUp,
                            std::function<long long(long long atNs)> framesDue = {})
    {
        scheduledSenders_.push_back({std::move(catchUp), std::move(framesDue)});
    }
    // A family gave its scheduled sender something to send sooner than its
    // last catch-up said (a loop, a lease, a schedule or reports started): the
    // next move of the clock brings every scheduled sender up to it.
    void wakeScheduledSenders()
    {
        for (ScheduledSender& sender : scheduledSenders_) {
            sender.nextNs = kNotYetCaughtUp;
        }
    }

    // ---- Senders that are no stream ---------------------------------------------

    // A run another family planned for a sender of its own (an RTP session;
    // `run->stream` names that sender): carried over the same switch and link
    // as a stream's, its arrivals handed to the receive hook. The ports'
    // receive counters leave it out: they count stream traffic.
    void addSenderRun(std::shared_ptr<StreamRun> run);
    // The run sends nothing after `nowNs` (its stop is set there); what is on
    // the wire still arrives.
    void retireSenderRun(const std::shared_ptr<StreamRun>& run, long long nowNs);

    // Key 1: 2 while transmitting, else 1; keys 100 and 101: out of resources,
    // on the interface hardware when the plan alone asks more than its
    // interface carries, a scheduling conflict when the interface's other
    // streams left it too little (startStream).
    Korbalux::Communication::Stream::RuntimeStatusResult runtimeStatus(const StreamObject& stream,
                                                                       long long nowNs) const;

    // ---- Packets -------------------------------------------------------------

    // Packets of the current run sent by `nowNs` (0 before the first start).
    long long packetsSent(const StreamObject& stream, long long nowNs) const;
    // When packet `index` of the current run leaves, and its bytes as they
    // leave. Throws std::out_of_range for an index the run never sends.
    long long departureNs(const StreamObject& stream, long long index) const;
    std::vector<std::uint8_t> packetBytes(const StreamObject& stream, long long index) const;

private:
    // What the transmitting streams on ports of `interface` but `besides` ask
    // of it.
    traffic::LineDemand interfaceDemand(const Korbalux::RPC::RemoteId& interface, const StreamObject* besides,
                                        long long nowNs) const;
    // Hands over what the run delivered: it ends or is replaced.
    void settle(const std::shared_ptr<StreamRun>& run);
    // After a slice of a delivery up to `untilNs`: the scheduled senders and
    // the frames watched, up to then.
    void handOutWatched(long long untilNs);
    // The runs of the streams and of the other senders, while anyone
    // subscribed to arrivals; none otherwise.
    std::vector<std::shared_ptr<const StreamRun>> currentRuns() const;
    // bringReceiveLineUp for a line.
    void bringLineUp(traffic::ReceiveLine& line, long long untilNs, TurnBudget& turn) const;

    ObjectTable& objects_;
    SimClock& clock_;
    TrafficSettings settings_;
    LinkHistory links_{settings_.link};
    traffic::ReceiveAccounting receiving_;
    traffic::ArrivalFeed arrivals_;
    traffic::FrameTap tap_{arrivals_};
    static constexpr long long kNotYetCaughtUp = std::numeric_limits<long long>::min();
    struct ScheduledSender {
        std::function<long long(long long)> catchUp;
        std::function<long long(long long)> framesDue;
        // When it sends next, as its last catch-up said: until then a catch-up
        // has nothing to do, and is skipped.
        long long nextNs = kNotYetCaughtUp;
    };
    std::vector<ScheduledSender> scheduledSenders_;
    // Set while arrivals are handed out: a scheduled sender's catching up
    // delivers nothing more.
    bool delivering_ = false;
    // Every line and receive hook is up to then (catchUp), and the length of
    // catchUp's next step, in ns.
    long long caughtUpNs_ = clock_.nowNs();
    long long catchUpStepNs_ = kFirstCatchUpStepNs;
    static constexpr long long kFirstCatchUpStepNs = 1'000'000;
    // The length of bringReceiveLineUp's next step, in ns: a read's line is
    // brought up for a reader that has only the engine's const face.
    mutable long long lineStepNs_ = kFirstCatchUpStepNs;
    std::vector<std::shared_ptr<StreamRun>> senderRuns_;
    std::function<void(const Korbalux::RPC::RemoteId&, long long, bool)> restarting_;
};

} // namespace sim
