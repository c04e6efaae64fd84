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
// does; nothing is generated per frame. Link jitter and reordering only cost
// the packets whose arrival falls within that much of the moment asked for
// (at most kMaxBoundaryPackets are looked at one by one).
//
// Randomness (normal-distribution timing, random sizes and field values, the
// jitter) is a hash of the server's seed, the object's id and the packet
// index: the same seed gives the same traffic.
//
// Threads: the server's loop thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/SimClock.h"
#include "sim/SimConfig.h"
#include "sim/objects/TrafficObjects.h"

namespace sim {

// Arrivals near the moment asked for are decided packet by packet when the
// link has jitter or reordering; beyond this many, the rest of the window
// counts as arrived in proportion to its time.
inline constexpr long long kMaxBoundaryPackets = 65536;
// Random sizes repeat with this period, so that byte counts stay arithmetic.
inline constexpr int kRandomSizePeriod = 1024;
// Time-stamp and sequence-number tags: bytes they overwrite.
inline constexpr std::int32_t kTimeStampTagLength = 8;
inline constexpr std::int32_t kSequenceTagLength = 4;

// Transmit counters over a range of packets. Timestamps and sizes are absent
// while nothing was sent.
struct TxCounters {
    long long packets = 0;
    long long bytes = 0;
    std::optional<long long> firstNs;
    std::optional<long long> lastNs;
    std::optional<long long> minimumSize;
    std::optional<long long> maximumSize;
    friend bool operator==(const TxCounters&, const TxCounters&) = default;
};

// What one port received: unicast, and broadcast or multicast (group bit set).
struct RxCounters {
    long long unicastPackets = 0;
    long long unicastBytes = 0;
    long long broadcastPackets = 0;
    long long broadcastBytes = 0;
    RxCounters& operator+=(const RxCounters& other);
    friend bool operator==(const RxCounters&, const RxCounters&) = default;
};

struct PlannedFrame;

// Where each tag sits, in bytes from the end of the frame: an explicit position
// as set; automatic tags at the end of the frame, the sequence number in front
// of the time stamp, behind an explicitly placed tag when they fit there and
// right in front of it otherwise. A disabled automatic tag is told where it
// would go if it were enabled.
std::array<std::int32_t, kTagTypes> TagPositions(const std::array<TagState, kTagTypes>& tags);

// One start of a stream, fixed when it starts. Shared so that a stopped run
// keeps answering after its stream's settings change.
struct StreamRun {
    long long startNs = 0;
    std::optional<long long> stopNs;
    long long count = 0;  // -1: endless
    long long gapNs = 1;
    long long waitNs = 0;
    TimingModifierState timing;
    LinkImpairment link;
    std::uint64_t seed = 0;
    std::uint64_t streamKey = 0;
    Korbalux::RPC::RemoteId port;
    std::vector<std::shared_ptr<const PlannedFrame>> frames;
    // Set when the plan cannot be sent (more than the link carries): nothing leaves.
    bool outOfResources = false;
    // Counters restart here: stream packets before this index, and per frame
    // template uses before its entry, are no longer counted.
    long long clearedPackets = 0;
    std::map<Korbalux::RPC::RemoteId, long long> clearedUses;
};

class TrafficEngine {
public:
    // `objects` and `clock` belong to the same server state and outlive the engine's use.
    TrafficEngine(ObjectTable& objects, SimClock& clock, TrafficSettings settings);

    const TrafficSettings& settings() const { return settings_; }
    long long now() const { return clock_.nowNs(); }
    // Applies to streams started afterwards; running ones keep the link they started with.
    void setLink(const LinkImpairment& link) { settings_.link = link; }

    // ---- Transmission --------------------------------------------------------

    // Starts a stream that is not transmitting: a new run from `nowNs`, counters
    // from zero. A stream that is transmitting keeps its run.
    void startStream(StreamObject& stream, long long nowNs);
    void stopStream(StreamObject& stream, long long nowNs);
    // Every stream of the port; hooks for "Port.Start", "Port.Stop" and the
    // server's start and stop of many ports.
    void portStarted(const Korbalux::RPC::RemoteId& port, long long nowNs);
    void portStopped(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // Registers with the object table what the engine does as ports, streams,
    // frames and field modifiers go. Called once the table is built (it is
    // built after the engine).
    void attachDestroyHooks();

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
    // Hook for "Port.ResetCounters": counting starts again from `nowNs`. Frames
    // still on the wire then count when they arrive.
    void resetReceiveCounters(const Korbalux::RPC::RemoteId& port, long long nowNs);
    // When the port's receive counters were last reset; -1 when never.
    long long lastReceiveResetNs(const Korbalux::RPC::RemoteId& port) const;

    // Key 1: 2 while transmitting, else 1; keys 100 and 101: out of resources
    // on the interface hardware when the plan asks more than the link carries.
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
    std::shared_ptr<StreamRun> plan(const StreamObject& stream, long long nowNs) const;
    // Everything the port received by `nowNs`, resets ignored.
    RxCounters receivedInTotal(const Korbalux::RPC::RemoteId& port, long long nowNs) const;
    void settle(const StreamRun& run);

    ObjectTable& objects_;
    SimClock& clock_;
    TrafficSettings settings_;
    // Receptions of runs that ended or were replaced, per port.
    std::map<Korbalux::RPC::RemoteId, RxCounters> settled_;
    // Per port, the latest reset of its receive counters: when, and the total
    // received by then, which later totals are counted from.
    struct ReceiveReset {
        long long atNs = 0;
        RxCounters received;
    };
    std::map<Korbalux::RPC::RemoteId, ReceiveReset> resets_;
};

}  // namespace sim
