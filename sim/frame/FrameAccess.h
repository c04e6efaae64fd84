#pragma once

// Lookups the frame and field-modifier commands share: a frame to change
// (refused while its stream transmits), the largest frame its port sends and
// the shortest the frame itself sends, which its field modifier's field must
// fit in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

// A running stream keeps the plan it started with; changing one of its frames
// meanwhile would not take effect, so it is refused: ConfigAttemptedDuringRun.
inline void RequireIdleFrame(CommandContext& context, const FrameObject& frame)
{
    const StreamObject& stream = context.state.objects().get<StreamObject>(frame.stream);
    if (context.state.traffic().isTransmitting(stream, context.state.clock().nowNs())) {
        throw Korbalux::Communication::ConfigAttemptedDuringRun();
    }
}

// The frame to change, refused as above.
inline FrameObject& ConfigurableFrame(CommandContext& context, const Korbalux::RPC::RemoteId& id)
{
    FrameObject& frame = context.state.objects().get<FrameObject>(id);
    RequireIdleFrame(context, frame);
    return frame;
}

// The MDL of the frame's port: the longest frame it sends, in bytes without CRC.
inline std::uint32_t PortMdl(CommandContext& context, const FrameObject& frame)
{
    const StreamObject& stream = context.state.objects().get<StreamObject>(frame.stream);
    return static_cast<std::uint32_t>(context.state.objects().get<PortObject>(stream.port).mdl);
}

// The fewest bytes a frame sends with these bytes and this size modifier: the
// modifier's smaller bound, else its bytes (a size modifier cuts or pads the
// bytes to each packet's size).
inline long long ShortestFrame(const SizeModifierState& size, std::size_t bytes)
{
    if (const auto* growing = std::get_if<GrowingSize>(&size)) {
        return std::min(growing->minimum, growing->maximum);
    }
    if (const auto* random = std::get_if<RandomSize>(&size)) {
        return std::min(random->minimum, random->maximum);
    }
    return static_cast<long long>(bytes);
}

// Refuses with FrameTooSmall, naming the field, a frame whose packets would be
// `shortest` bytes or more and not all reach the end of its field modifier's
// field: the packets would not carry the values the modifier reports.
inline void RequireRoomForField(CommandContext& context, const FrameObject& frame, long long shortest)
{
    if (!frame.fieldModifier) {
        return;
    }
    const FieldModifierObject& field = context.state.objects().get<FieldModifierObject>(*frame.fieldModifier);
    if (static_cast<long long>(field.offset) + field.length > shortest) {
        throw Refusal<Korbalux::Communication::FrameTooSmall>(
            std::to_string(shortest) + " bytes leave out part of its field modifier's " + std::to_string(field.length) +
            "-byte field at offset " + std::to_string(field.offset));
    }
}

// FrameTooSmall below the minimum Ethernet frame, FrameSizeExceedsMDL above the port's MDL.
inline void CheckFrameSize(long long size, std::uint32_t mdl)
{
    if (size < static_cast<long long>(kMinimumMdl)) {
        throw Korbalux::Communication::FrameTooSmall();
    }
    if (size > static_cast<long long>(mdl)) {
        throw Korbalux::Communication::FrameSizeExceedsMDL();
    }
}

} // namespace sim
