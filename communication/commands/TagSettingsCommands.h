#pragma once

// The nine commands of a tagged receive analyser's tag settings, the same in
// every area that has them (out-of-sequence, both latency analysers). An area
// instantiates the bundle once, with a type of its own:
//
//     struct Tags : TagSettingsCommands<Tags> {};
//
// which gives Tags::SetTagFormat ... Tags::GetTagPosition, each a command type
// of that area and of no other, and Tags::Commands, their list. A command
// travels under the area that declares the bundle, followed by its own name:
// OutOfSequence::Tags::SetTagFormat is "OutOfSequence.SetTagFormat" and
// Latency::Basic::Tags::GetTagPosition "Latency.Basic.GetTagPosition".
//
// A position counts bytes from the end of the frame to the start of the tag; it
// travels as a signed 32-bit number, and the library reads its 32 bits as
// unsigned, as it does for a transmit tag's position.
// The server keeps the settings; every command is addressed by the analyser's id.

#include <cstdint>

#include "communication/FrameTagRecords.h"
#include "communication/ReceiveTagRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication {

template <typename Area>
struct TagSettingsCommands {
    using SetTagFormat = AreaCommand<Area, "SetTagFormat", Command<void, RemoteId, packet::TagFormat>>;
    using SetTagMetrics = AreaCommand<Area, "SetTagMetrics", Command<void, RemoteId, packet::TagMetrics>>;
    using SetTagPosition = AreaCommand<Area, "SetTagPosition", Command<void, RemoteId, std::int32_t>>;
    // The server restores its default.
    using SetDefaultTagFormat = AreaCommand<Area, "SetDefaultTagFormat", Command<void, RemoteId>>;
    using SetDefaultTagMetrics = AreaCommand<Area, "SetDefaultTagMetrics", Command<void, RemoteId>>;
    using SetDefaultTagPosition = AreaCommand<Area, "SetDefaultTagPosition", Command<void, RemoteId>>;
    using GetTagFormat = AreaCommand<Area, "GetTagFormat", Command<packet::ReceivedTagFormat, RemoteId>>;
    using GetTagMetrics = AreaCommand<Area, "GetTagMetrics", Command<packet::TagMetrics, RemoteId>>;
    using GetTagPosition = AreaCommand<Area, "GetTagPosition", Command<std::int32_t, RemoteId>>;

    using Commands = CommandList<SetTagFormat, SetTagMetrics, SetTagPosition, SetDefaultTagFormat, SetDefaultTagMetrics,
                                 SetDefaultTagPosition, GetTagFormat, GetTagMetrics, GetTagPosition>;
};

} // namespace Korbalux::Communication
