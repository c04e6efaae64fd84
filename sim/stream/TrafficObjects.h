#pragma once

// The transmit side of a port: streams, their frame templates and the field
// modifiers of those frames. A stream is a child of its port, a frame of its
// stream, a field modifier of its frame (sim/ObjectTable.h), and each belongs to
// the connection that owns its parent. The traffic engine's destroy hooks keep
// `frames` and `fieldModifier` in step as children go.
//
// What a stream transmits while it runs is not stored here: starting it fixes
// a plan (sim/traffic/TrafficEngine.h) from which every count follows by arithmetic.
//
// Threads: the server's loop thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/objects/Schedulable.h"

namespace sim {

class TrafficEngine;
struct StreamRun;

// ---- Size modifiers (a property of a frame) ------------------------------------

// Sizes start at `minimum`, each size is sent `iteration` times, then grows by
// `step`; past `maximum` it starts again at `minimum`. A minimum above the
// maximum is kept as sent and the two are used the other way round, so that a
// client that changes one bound at a time is never refused half-way.
struct GrowingSize {
    long long minimum = 60;
    long long maximum = 1514;
    long long step = 1; // 0: the size stays at the minimum
    long long iteration = 1;
    friend bool operator==(const GrowingSize&, const GrowingSize&) = default;
};

// Each transmission takes a size drawn uniformly from the two bounds (either order).
struct RandomSize {
    long long minimum = 60;
    long long maximum = 1514;
    friend bool operator==(const RandomSize&, const RandomSize&) = default;
};

using SizeModifierState = std::variant<std::monostate, GrowingSize, RandomSize>;

// ---- Timing modifiers (a property of a stream) ---------------------------------

// Bursts of `burstSize` frames one inter-frame gap apart; `interBurstGapNs` from
// the last frame of a burst to the first of the next.
struct MultipleBurst {
    long long interBurstGapNs = 1000000000LL;
    long long burstSize = 100;
    friend bool operator==(const MultipleBurst&, const MultipleBurst&) = default;
};

// Gaps between frames vary around the inter-frame gap with this variance (ns²).
struct NormalDistribution {
    long long variance = 10000000LL;
    friend bool operator==(const NormalDistribution&, const NormalDistribution&) = default;
};

using TimingModifierState = std::variant<std::monostate, MultipleBurst, NormalDistribution>;

// ---- Frame tags ------------------------------------------------------------------

// Wire tag types: 0 time stamp, 1 sequence number.
inline constexpr int kTagTypes = 2;

struct TagState {
    bool enabled = false;
    // Bytes from the end of the frame to the start of the tag; none: automatic.
    std::optional<std::int32_t> position;
    friend bool operator==(const TagState&, const TagState&) = default;
};

// ---- Objects ---------------------------------------------------------------------

class FieldModifierObject : public SimObject {
public:
    static constexpr std::string_view kKind = "field-modifier";

    enum class Kind { Incremental, Random };

    FieldModifierObject(Kind kind, Korbalux::RPC::RemoteId frame) : kind(kind), frame(std::move(frame)) {}

    Kind kind;
    Korbalux::RPC::RemoteId frame;
    // Bytes from the start of the frame; the field is written big-endian.
    std::int32_t offset = 56;
    std::int32_t length = 2;
    // Incremental only: where the field starts (held within the bounds when
    // the stream starts) and what is added per transmission (never 0).
    std::int64_t initialValue = 0;
    std::int64_t minimum = 0;
    std::int64_t maximum = 65535;
    std::int64_t step = 1;
};

class FrameObject : public SimObject {
public:
    static constexpr std::string_view kKind = "frame";

    explicit FrameObject(Korbalux::RPC::RemoteId stream) : stream(std::move(stream)) {}

    Korbalux::RPC::RemoteId stream;
    // Without the four CRC bytes; 60 zero bytes when new.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(60, 0);
    bool l3AutoChecksum = false;
    bool l3AutoLength = false;
    bool l4AutoChecksum = false;
    bool l4AutoLength = false;
    SizeModifierState size;
    std::optional<Korbalux::RPC::RemoteId> fieldModifier;
    std::array<TagState, kTagTypes> tags{};
};

class StreamObject : public SimObject, public Schedulable {
public:
    static constexpr std::string_view kKind = "stream";

    // `engine` outlives every stream (it belongs to the server state).
    StreamObject(TrafficEngine& engine, Korbalux::RPC::RemoteId port);

    Korbalux::RPC::RemoteId port;
    // Frame templates in creation order; packet i of a run uses frames[i % n].
    std::vector<Korbalux::RPC::RemoteId> frames;
    long long numberOfFrames = 100; // -1: until stopped
    long long interFrameGapNs = 10000000LL;
    long long initialTimeToWaitNs = 0;
    TimingModifierState timing;

    // The current or last run; none before the first start.
    std::shared_ptr<StreamRun> run;

    // Schedule-group membership: starting fixes the plan at `nowNs`.
    void prepare() override {}
    void start(long long nowNs) override;
    void stop() override;

private:
    TrafficEngine& engine_;
};

} // namespace sim
