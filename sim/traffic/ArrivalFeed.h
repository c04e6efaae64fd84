#pragma once

// The receive hook: per port, subscribers are handed every packet that
// arrives there, in arrival order, so that a receive-side family (triggers,
// latency, sequence checks, captures, ICMP) subscribes instead of being
// written into the engine. Packets are produced one by one only for runs that
// reach a subscribed port; everything else stays arithmetic.
//
// The send side has the same hook: a departure subscriber of a port is handed
// every packet the port's runs send, as it leaves (a packet its sender
// withholds never leaves; one the link loses has left). Packet dumps, which
// record what an interface sends as well as what it receives, use it.
//
// A port on a receive line (sim/traffic/ReceiveLine.h) is handed a packet when
// the line carries it: when it reached the switch unless it waited in the
// line's queue, and not at all when the queue dropped it. The line hands over
// the frames it took one by one, in the order they arrived (ReceiveLine::
// takeCarried); the hook looks at a run's packets itself only where they
// may have flowed freely.
//
// Arrivals are handed out when the engine is told the time moved
// (TrafficEngine::deliverArrivals): each arrival once, at the first delivery at
// or after its arrival time; departures likewise, in one time order with the
// arrivals. A delivery goes in slices of time, each with at most the slice's
// size of departures (TrafficSettings::deliverySlicePackets; the frames other
// senders hand over in the slice count too), so that what it holds at once
// (packets looked at and not yet handed out, and whatever a subscriber keeps
// until the slice ends) does not grow with how far the clock moved. Where a
// slice ends changes nothing that is handed out, nor when.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/traffic/ExtraDelays.h"
#include "sim/traffic/NearlySorted.h"
#include "sim/traffic/PacketBytes.h"
#include "sim/traffic/ReceiveLine.h"
#include "sim/traffic/SendPlan.h"

namespace sim::traffic {
class ArrivalFeed;
}

namespace sim {

// Whether a port took a packet in or sent it out.
enum class FrameDirection { Received, Sent };

struct Arrival {
    // The port that received it; for a departure, the port that sent it.
    Korbalux::RPC::RemoteId port;
    FrameDirection direction = FrameDirection::Received;
    // Who sent it: a port today; anything that sends (a device) may later.
    Korbalux::RPC::RemoteId sender;
    // The stream and frame template it came from, when it came from one.
    std::optional<Korbalux::RPC::RemoteId> stream;
    std::optional<Korbalux::RPC::RemoteId> frame;
    // That template as its run planned it: packets sharing it share this object,
    // so receivers can judge per template instead of per packet. Null when the
    // packet came from no template.
    std::shared_ptr<const PlannedFrame> planned;
    // Its index in its run (stream packet index), which tells a sender's
    // per-packet fields apart.
    long long packet = 0;
    // Which run of its sender it belongs to: each start of a stream is a run
    // of its own, numbering its packets from 0 again. No two runs one server
    // followed share it; 0 for a packet of no run.
    std::uint64_t run = 0;
    // When that run started, simulator clock: its first packet left then or
    // after.
    long long runStartNs = 0;
    // Simulator clock; for a departure, when it left.
    long long arrivalNs = 0;
    // Its size in bytes, without CRC.
    long long size = 0;

    // As it left the sender, without CRC: written when a subscriber first
    // asks, and shared by every subscriber handed the packet. Bytes that
    // nobody kept are written over with the next packet's.
    const std::vector<std::uint8_t>& bytes() const;
    // The same, for a subscriber that keeps them past its call.
    std::shared_ptr<const std::vector<std::uint8_t>> sharedBytes() const;
    // The `length` bytes (1 to 8) that start `position` bytes before the
    // packet's end as an unsigned big-endian number (a tag's reading); none
    // when they do not lie wholly inside it. Tags the sender wrote are read
    // without writing the packet.
    std::optional<std::uint64_t> readFromEnd(long long position, std::uint32_t length) const
    {
        // In the header: an analyser reads every packet, and an optional
        // handed back from out of line stalls as it is read.
        if (!writing_.written && planned) {
            const Writing::Read* known = writing_.known(planned.get(), size, position, length);
            if (known == nullptr) {
                known = &writing_.learn(planned.get(), size, position, length);
            }
            if (known->read) {
                return known->read->of(writing_.packet, writing_.departureNs);
            }
        }
        // Bool and value, not an optional: two paths that meet on an optional
        // build it in memory and stall reading it back.
        std::uint64_t value = 0;
        if (readWritten(position, length, value)) {
            return value;
        }
        return std::nullopt;
    }

private:
    friend class traffic::ArrivalFeed;

    // Reads the written bytes into `value`; whether the tag lies inside them.
    bool readWritten(long long position, std::uint32_t length, std::uint64_t& value) const;

    // The packet's bytes, written when first asked. A copy of an arrival
    // holds them written: its packet's run need not outlive the hand-out.
    struct Writing {
        // What writes them: the packet's run, the packet, and when it left.
        const StreamRun* source = nullptr;
        long long packet = 0;
        long long departureNs = 0;
        mutable std::shared_ptr<std::vector<std::uint8_t>> bytes;
        mutable bool written = false;
        // How the last reads of packets not written went: the same for every
        // packet of one run, template and size, so two analysers on a port
        // two runs converge into read each packet without working it out.
        struct Read {
            const StreamRun* source = nullptr;
            const PlannedFrame* planned = nullptr;
            long long size = 0;
            long long position = 0;
            std::uint32_t length = 0;
            std::optional<traffic::TagRead> read;
        };
        mutable std::array<Read, 4> reads{};
        mutable std::size_t nextRead = 0;
        const Read* known(const PlannedFrame* frame, long long size, long long position, std::uint32_t length) const
        {
            for (const Read& read : reads) {
                if (read.source == source && read.planned == frame && read.size == size && read.position == position &&
                    read.length == length) {
                    return &read;
                }
            }
            return nullptr;
        }
        // Works the read out, in place of the oldest one known.
        const Read& learn(const PlannedFrame* frame, long long size, long long position, std::uint32_t length) const;

        Writing() = default;
        Writing(const Writing& other) : bytes(other.written ? other.bytes : other.write()), written(true) {}
        Writing& operator=(const Writing& other);
        // Writes them (unless written), in storage of their own when another
        // holder kept the last packet's.
        const std::shared_ptr<std::vector<std::uint8_t>>& write() const;
    };
    Writing writing_;
};

// Must not subscribe, unsubscribe, or start, stop or destroy anything that sends.
using ArrivalHandler = std::function<void(const Arrival&)>;

} // namespace sim

namespace sim::traffic {

class ArrivalFeed {
public:
    // A slice of a delivery looks at `slicePackets` departures at most (below
    // 1 counts as 1). A slice takes one instant whole however many leave then,
    // and a run's first slice also takes what it had on the wire when it came
    // to matter.
    explicit ArrivalFeed(long long slicePackets) : slicePackets_(std::max(1LL, slicePackets)) {}

    // The receive line of a receiving port (none for a receiver on no line,
    // a device): its packets arrive as the line carries them. Without it every
    // receiver takes a packet as it reaches the switch. Set before anything
    // is tracked.
    using LineOf = std::function<ReceiveLine*(const Korbalux::RPC::RemoteId& port)>;
    void setLines(LineOf lineOf) { lineOf_ = std::move(lineOf); }

    // The subscription sees what arrives after `nowNs` (the caller has
    // delivered up to then). Returns the id that ends it.
    std::uint64_t subscribe(const Korbalux::RPC::RemoteId& port, ArrivalHandler handler);
    // As subscribe, for the packets the port sends (Arrival::direction Sent).
    std::uint64_t subscribeDepartures(const Korbalux::RPC::RemoteId& port, ArrivalHandler handler);
    void unsubscribe(std::uint64_t subscription);
    // Ends every subscription to the port.
    void portGone(const Korbalux::RPC::RemoteId& port);
    // Nobody subscribed: delivering only notes the time.
    bool idle() const { return subscribers_.empty() && departureSubscribers_.empty(); }

    // Called after each slice of a delivery with the time it delivered up to.
    // It may hand over what subscribers kept during the slice; it must not
    // subscribe, unsubscribe or deliver.
    using SliceDone = std::function<void(long long untilNs)>;
    // How many frames senders other than the runs (the families that send on
    // a schedule of their own) will hand over by `atNs` that they have not
    // handed over yet: a slice counts them beside its departures.
    using OthersDue = std::function<long long(long long atNs)>;

    // Hands out every arrival at a subscribed port after the previous delivery
    // and by `nowNs`, slice after slice; `sliceDone` is called after each, the
    // last time with `nowNs` (also when nothing was due). `current` are the
    // runs of the existing streams.
    void deliver(const std::vector<std::shared_ptr<const StreamRun>>& current, long long nowNs,
                 const SliceDone& sliceDone = {}, const OthersDue& othersDue = {});
    // The lines of those of `current` that the next delivery starts to follow
    // (they reach a subscriber, and were not followed yet), each once: the
    // caller may first bring them up to deliveredNs(), whose frames before
    // are no subscriber's business, in pieces of its own.
    std::vector<ReceiveLine*> linesToFollow(const std::vector<std::shared_ptr<const StreamRun>>& current) const;
    // Every arrival by then was handed out, in ns.
    long long deliveredNs() const { return deliveredNs_; }

    // The run sends nothing after `nowNs` (it is replaced or its stream went);
    // what is on the wire still arrives.
    void retire(const std::shared_ptr<const StreamRun>& run, long long nowNs);

    // Packets looked at and not handed out yet: those on the wire, and during a
    // delivery those due in its slice (for tests of the slicing).
    std::size_t inHand() const;

private:
    // The receivers of a frame template that take its packets at one moment:
    // those of one receive line, or those on none.
    using Subscribers = std::multimap<Korbalux::RPC::RemoteId, std::pair<std::uint64_t, ArrivalHandler>>;
    struct Group {
        ReceiveLine* line = nullptr;
        std::vector<Korbalux::RPC::RemoteId> receivers;
        // Each receiver's subscribers, looked up once per change of the
        // subscriptions (as of `rangesOf`) instead of once per packet.
        mutable std::vector<std::pair<Subscribers::iterator, Subscribers::iterator>> ranges;
        mutable std::uint64_t rangesOf = 0;
    };
    // A packet looked at and not handed out yet.
    struct Pending {
        long long packet = 0;
        long long switchNs = 0;
        std::uint32_t group = 0;
        FrameDirection direction = FrameDirection::Received;
        // Whether its time is its arrival at the port; otherwise it is when it
        // reached the switch, and its line tells then whether it hands the
        // packet over itself (it took it one by one) or the packet arrived
        // then.
        bool settled = true;
    };
    struct Waiting {
        long long atNs = 0;
        Pending entry;
        bool operator<(const Waiting& other) const { return atNs < other.atNs; }
    };
    // One run reaching a subscribed port, from when that first mattered.
    struct Tracked {
        std::shared_ptr<const StreamRun> run;
        std::uint64_t order = 0;
        std::optional<long long> retiredNs;
        // Per frame template: uses whose departure was already looked at;
        // and all of them, as stream packets.
        std::vector<long long> nextUse;
        long long lookedAt = 0;
        // Per frame template, when the link delays some frames more than others.
        std::vector<ExtraDelays> extraDelays;
        // Per frame template, its receivers by line; and the lines, which
        // keep what they decide of the run's packets while it is followed.
        std::vector<std::vector<Group>> groups;
        std::vector<ReceiveLine*> lines;
        // Departed and not yet handed out, by arrival (or by the moment it
        // reached the switch, while its line has not told), and for departure
        // subscribers by departure. Each frame waiting in a line's queue
        // goes in and out, mostly in order (a tree would allocate and free a
        // node for it).
        MostlyInOrderQueue<Waiting> pending;
        // Its lines hand over the frames they took one by one: when it has
        // lines, it is followed this long after it retired, the longest a
        // frame can take from leaving to arriving.
        Wide drainNs = 0;
        // Started at or after the last delivery, so none of its packets was
        // handed out yet, not even one arriving at that very instant.
        bool fresh = false;
        // Arrivals by then were handed out before it was followed.
        long long handedThroughNs = 0;
    };

    bool reachesSubscriber(const StreamRun& run) const;
    Tracked* track(const std::shared_ptr<const StreamRun>& run);
    // Stops following the run.
    void untrack(const Tracked& tracked);
    // One hand-out: at a time, in run order, by packet index, its departure
    // before its arrivals, by receiver group.
    struct Due {
        long long atNs = 0;
        std::uint64_t order = 0;
        long long packet = 0;
        FrameDirection direction = FrameDirection::Received;
        std::uint32_t group = 0;
        long long switchNs = 0;
        const Tracked* tracked = nullptr;
        bool operator<(const Due& other) const
        {
            return std::tie(atNs, order, packet, direction, group) <
                   std::tie(other.atNs, other.order, other.packet, other.direction, other.group);
        }
    };

    // The end of the next slice of a delivery up to `nowNs`: the latest time
    // by which at most slicePackets_ more packets have left (and frames of
    // others are due), and at least the next nanosecond.
    long long sliceEnd(long long nowNs, const OthersDue& othersDue) const;
    // Packets of the run that left by `atNs` (its stop and retirement applied).
    static long long departedBy(const Tracked& tracked, long long atNs);
    // The uses [first, second) of template `index` of the run that every
    // line of its receivers takes one by one and hands over itself, by
    // `untilNs` (none when a receiver is on no line or a line flows freely).
    static std::pair<long long, long long> carriedUses(const Tracked& tracked, std::size_t index, long long untilNs);
    // Moves the frames `line` carried of followed runs by `untilNs` into due_
    // (before the runs are looked at in the slice).
    void takeCarried(ReceiveLine& line, long long untilNs);
    // Looks at the uses departed by `untilNs` and moves those arriving (or
    // leaving, for departure subscribers) by then into due_.
    void collect(Tracked& tracked, long long untilNs);
    // Hands out due_, sorted; the hearing of multicast receivers as of `asOfNs`.
    void handOut(long long asOfNs);

    const long long slicePackets_;
    LineOf lineOf_;
    Subscribers subscribers_;
    Subscribers departureSubscribers_;
    std::uint64_t nextSubscription_ = 0;
    // Counts the changes of the subscriptions, from 1.
    std::uint64_t subscriptionsVersion_ = 1;
    std::map<const StreamRun*, Tracked> tracked_;
    std::uint64_t nextOrder_ = 0;
    // Everything arriving by then has been handed out.
    long long deliveredNs_ = 0;
    // The slice under way: what is due in it, and how much of that was handed out.
    std::vector<Due> due_;
    // Where each nearly sorted stretch of due_ starts but the first: each
    // run's new arrivals, and its arrivals held from earlier slices.
    std::vector<std::size_t> dueStretches_;
    std::size_t handedOut_ = 0;
    // Storage for the bytes of the packets handed out, kept from one slice to
    // the next.
    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

} // namespace sim::traffic
