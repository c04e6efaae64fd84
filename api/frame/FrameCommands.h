#pragma once

// The server commands of frames, their tags and their modifiers. Shared by the
// frame and the classes that address the frame's server object (tags, size
// modifiers) or a field modifier's own object.

#include <cstdint>
#include <tuple>
#include <vector>

#include "rpc/AddressSupport.h"
#include "rpc/RemoteId.h"
#include "rpc/TagFormat.h"

namespace Korbalux::Communication::Frame {

using RPC::RemoteId;

// Stream id; the new frame's id.
struct Create {
    using argument_type = std::tuple<RemoteId>;
    using result_type = RemoteId;
};

struct Destroy {
    using argument_type = std::tuple<RemoteId>;
    using result_type = void;
};

// The raw bytes travel as one string value.
struct SetBytes {
    using argument_type = std::tuple<RemoteId, std::vector<unsigned char>>;
    using result_type = void;
};

struct ClearCounters {
    using argument_type = std::tuple<RemoteId>;
    using result_type = void;
};

#define BURSTMILL_FRAME_SWITCH_COMMANDS(Name)            \
    struct Get##Name {                                   \
        using argument_type = std::tuple<RemoteId>;      \
        using result_type = bool;                        \
    };                                                   \
    struct Set##Name {                                   \
        using argument_type = std::tuple<RemoteId, bool>; \
        using result_type = void;                        \
    };

BURSTMILL_FRAME_SWITCH_COMMANDS(L3AutoChecksumEnabled)
BURSTMILL_FRAME_SWITCH_COMMANDS(L3AutoLengthEnabled)
BURSTMILL_FRAME_SWITCH_COMMANDS(L4AutoChecksumEnabled)
BURSTMILL_FRAME_SWITCH_COMMANDS(L4AutoLengthEnabled)

#undef BURSTMILL_FRAME_SWITCH_COMMANDS

// Size modifiers are settings of the frame's object: (frame id, minimum,
// maximum, step, iteration) and (frame id, minimum, maximum), all int64.
struct SetGrowingSizeModifier {
    using argument_type = std::tuple<RemoteId, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    using result_type = void;
};

struct SetRandomSizeModifier {
    using argument_type = std::tuple<RemoteId, std::int64_t, std::int64_t>;
    using result_type = void;
};

// Tags are addressed by the frame's id and the tag type (0 time stamp,
// 1 sequence number).
struct EnableTag {
    // The flag travels as an int32: 1 on, 0 off.
    using argument_type = std::tuple<RemoteId, std::int32_t, std::int32_t>;
    using result_type = void;
};

struct SetTagPosition {
    using argument_type = std::tuple<RemoteId, std::int32_t, std::int32_t>;
    using result_type = void;
};

struct SetAutomaticTagPosition {
    using argument_type = std::tuple<RemoteId, std::int32_t>;
    using result_type = void;
};

struct GetTagPosition {
    using argument_type = std::tuple<RemoteId, std::int32_t>;
    using result_type = std::int32_t;
};

struct GetTagFormat {
    using argument_type = std::tuple<RemoteId, std::int32_t>;
    using result_type = packet::TagFormat;
};

struct GetTagMetrics {
    using argument_type = std::tuple<RemoteId, std::int32_t>;
    using result_type = packet::TagMetrics;
};

} // namespace Korbalux::Communication::Frame

namespace Korbalux::Communication::FrameModifier {

using RPC::RemoteId;

// Frame id; the new modifier's id.
struct AddIncrementalFieldModifier {
    using argument_type = std::tuple<RemoteId>;
    using result_type = RemoteId;
};

struct AddRandomFieldModifier {
    using argument_type = std::tuple<RemoteId>;
    using result_type = RemoteId;
};

struct DestroyFieldModifier {
    using argument_type = std::tuple<RemoteId>;
    using result_type = void;
};

// The settings of a field modifier, addressed by the modifier's id.
#define BURSTMILL_FIELD_MODIFIER_COMMANDS(Name, Type)    \
    struct GetFieldModifier##Name {                      \
        using argument_type = std::tuple<RemoteId>;      \
        using result_type = Type;                        \
    };                                                   \
    struct SetFieldModifier##Name {                      \
        using argument_type = std::tuple<RemoteId, Type>; \
        using result_type = void;                        \
    };

BURSTMILL_FIELD_MODIFIER_COMMANDS(Offset, std::int32_t)
BURSTMILL_FIELD_MODIFIER_COMMANDS(Length, std::int32_t)
BURSTMILL_FIELD_MODIFIER_COMMANDS(InitialValue, std::int64_t)
BURSTMILL_FIELD_MODIFIER_COMMANDS(MinimumValue, std::int64_t)
BURSTMILL_FIELD_MODIFIER_COMMANDS(MaximumValue, std::int64_t)
BURSTMILL_FIELD_MODIFIER_COMMANDS(ValueStep, std::int64_t)

#undef BURSTMILL_FIELD_MODIFIER_COMMANDS

} // namespace Korbalux::Communication::FrameModifier
