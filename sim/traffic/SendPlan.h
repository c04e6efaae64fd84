#pragma once

// Send plans: what a stream fixes when it starts (timing, and per frame
// template its bytes, sizes, field modifier, tags and receivers) and when each
// packet of the plan leaves. Every count follows from a plan by arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/SimConfig.h"
#include "sim/stream/TrafficObjects.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

// Random sizes repeat with this period, so that byte counts stay arithmetic.
inline constexpr int kRandomSizePeriod = 1024;

struct PlannedField {
    FieldModifierObject::Kind kind = FieldModifierObject::Kind::Incremental;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    long long minimum = 0;
    long long maximum = 0;
    long long start = 0;
    long long step = 1;
    std::uint64_t key = 0;
};

struct PlannedFrame {
    Korbalux::RPC::RemoteId id;
    std::uint64_t key = 0;
    std::vector<std::uint8_t> bytes;
    // Size of each use: fixed (bytes.size()), growing or random between low and high.
    enum class Sizes { Fixed, Growing, Random } sizes = Sizes::Fixed;
    long long low = 0;
    long long high = 0;
    long long step = 0;
    long long iteration = 1;
    long long distinctSizes = 1;        // growing: sizes in one cycle
    std::vector<long long> table;       // random: one period of sizes
    std::vector<long long> tablePrefix; // random: byte sums of the first k table entries
    std::optional<PlannedField> field;
    bool l3AutoChecksum = false;
    bool l3AutoLength = false;
    bool l4AutoChecksum = false;
    bool l4AutoLength = false;
    std::array<TagState, kTagTypes> tags{};
    // Who hears this frame, and how it counts there.
    std::vector<Korbalux::RPC::RemoteId> receivers;
    bool broadcast = false;
    // Set for a frame to a group hosts join (sim/traffic/Delivery.h): when a
    // receiver listens, as windows of arrival time (from, until], known as of
    // `asOfNs`; a receiver without one hears nothing. Unset: always.
    std::function<std::vector<std::pair<long long, long long>>(const Korbalux::RPC::RemoteId& port, long long asOfNs)>
        hearing;
};

// One start of a stream, fixed when it starts. Shared so that a stopped run
// keeps answering after its stream's settings change.
struct StreamRun {
    long long startNs = 0;
    std::optional<long long> stopNs;
    long long count = 0; // -1: endless
    long long gapNs = 1;
    long long waitNs = 0;
    TimingModifierState timing;
    LinkImpairment link;
    std::uint64_t seed = 0;
    std::uint64_t streamKey = 0;
    Korbalux::RPC::RemoteId stream;
    // The sender.
    Korbalux::RPC::RemoteId port;
    std::vector<std::shared_ptr<const PlannedFrame>> frames;
    // Why the plan cannot be sent, when it cannot: nothing leaves then.
    enum class Refusal {
        None,
        // It alone asks more than its interface carries.
        InterfaceSpeed,
        // With the streams its interface already sends, it would ask more.
        SchedulingConflict,
    } refusal = Refusal::None;
    // What the plan asks of its sender's interface: its largest frame with
    // preamble, CRC and the least gap, in bits, once per inter-frame gap
    // (`gapNs`). 0 for a sender that is no port.
    long long lineBits = 0;
    // Counters restart here: stream packets before this index, and per frame
    // template uses before its entry, are no longer counted.
    long long clearedPackets = 0;
    std::map<Korbalux::RPC::RemoteId, long long> clearedUses;
    // For a sender that is no stream (an RTP session): the packets of the plan
    // it leaves out on purpose, which never leave it; and the fields it writes
    // into each packet beyond its template (sequence numbers, timestamps). Unset:
    // every packet leaves, as its template and modifiers make it.
    std::function<bool(long long index)> withheld;
    std::function<void(long long index, std::vector<std::uint8_t>& bytes)> finish;
};

} // namespace sim

namespace sim::traffic {

// Fixes the plan of `stream` starting at `nowNs` with the link and seed of
// `settings`. The receivers of each frame template are the ports of the
// sender's segment at this moment (sim/traffic/Delivery.h).
std::shared_ptr<StreamRun> PlanRun(const ObjectTable& objects, const StreamObject& stream,
                                   const TrafficSettings& settings, long long nowNs);

// Whether the run sends anything at all.
bool Sends(const StreamRun& run);
// Departure of stream packet `index`, in ns after the start. Asked of every
// frame taken one by one: evenly spaced departures are answered here.
Wide TimedOffset(const StreamRun& run, long long index);
inline Wide Offset(const StreamRun& run, long long index)
{
    if (std::holds_alternative<std::monostate>(run.timing)) {
        return Wide(run.waitNs) + Wide(index) * run.gapNs;
    }
    return TimedOffset(run, index);
}
// Packets sent by `elapsedNs` after the start, the count applied.
long long SentBy(const StreamRun& run, Wide elapsedNs);
// Packets sent by `nowNs`, the stop applied.
long long SentAt(const StreamRun& run, long long nowNs);
// Uses of template `frame` among the first `packets` packets.
long long UsesOf(long long packets, std::size_t frame, std::size_t frames);
// The template of stream packet `packet` and which use of it the packet is.
// Inline, and without a division for a run of one template (most are): asked
// per frame.
inline std::pair<std::size_t, long long> TemplateAndUse(const StreamRun& run, long long packet)
{
    const auto frames = static_cast<long long>(run.frames.size());
    if (frames == 1) {
        return {0, packet};
    }
    return {static_cast<std::size_t>(packet % frames), packet / frames};
}

} // namespace sim::traffic
