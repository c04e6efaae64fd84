#pragma once

// Lookups the frame and field-modifier commands share: a frame to change
// (refused while its stream transmits) and the largest frame its port sends.

#include <cstdint>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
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
