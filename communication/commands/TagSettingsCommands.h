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
// A position counts bytes from the end of the frame to the start of the tag.
// The server keeps the settings; every command is addressed by the analyser's id.

#include <climits>
#include <cstdint>
#include <string>

#include "communication/FrameTagRecords.h"
#include "communication/RangedValue.h"
#include "communication/ReceiveTagRecords.h"
#include "communication/commands/Command.h"
#include "rpc/CommandName.h"

namespace Korbalux::Communication {

// A tag position is never negative: the reply reader refuses one with
// InvalidConfig carrying the value.
using TagPosition = RangedValue<int, 0, INT_MAX>;

// The shapes of the nine commands, and their names within an area. Never sent
// as they are: an area sends its own (TagSettingsCommands).
namespace TagSetting {

struct SetTagFormat : Command<void, RemoteId, packet::TagFormat> {};
struct SetTagMetrics : Command<void, RemoteId, packet::TagMetrics> {};
struct SetTagPosition : Command<void, RemoteId, std::int32_t> {};
// The server restores its default.
struct SetDefaultTagFormat : Command<void, RemoteId> {};
struct SetDefaultTagMetrics : Command<void, RemoteId> {};
struct SetDefaultTagPosition : Command<void, RemoteId> {};
struct GetTagFormat : Command<packet::ReceivedTagFormat, RemoteId> {};
struct GetTagMetrics : Command<packet::TagMetrics, RemoteId> {};
struct GetTagPosition : Command<TagPosition, RemoteId> {};

} // namespace TagSetting

// Command Shape of the area whose bundle type is Area.
template <typename Area, typename Shape>
struct AreaCommand : Shape {
};

template <typename Area>
struct TagSettingsCommands {
    using SetTagFormat = AreaCommand<Area, TagSetting::SetTagFormat>;
    using SetTagMetrics = AreaCommand<Area, TagSetting::SetTagMetrics>;
    using SetTagPosition = AreaCommand<Area, TagSetting::SetTagPosition>;
    using SetDefaultTagFormat = AreaCommand<Area, TagSetting::SetDefaultTagFormat>;
    using SetDefaultTagMetrics = AreaCommand<Area, TagSetting::SetDefaultTagMetrics>;
    using SetDefaultTagPosition = AreaCommand<Area, TagSetting::SetDefaultTagPosition>;
    using GetTagFormat = AreaCommand<Area, TagSetting::GetTagFormat>;
    using GetTagMetrics = AreaCommand<Area, TagSetting::GetTagMetrics>;
    using GetTagPosition = AreaCommand<Area, TagSetting::GetTagPosition>;

    using Commands = CommandList<SetTagFormat, SetTagMetrics, SetTagPosition, SetDefaultTagFormat, SetDefaultTagMetrics,
                                 SetDefaultTagPosition, GetTagFormat, GetTagMetrics, GetTagPosition>;
};

} // namespace Korbalux::Communication

namespace Korbalux::RPC::Detail {

// The area is the bundle type's wire name without its last part; the command's
// own name is the shape's last part.
template <typename Area, typename Shape>
struct WireName<Communication::AreaCommand<Area, Shape>> {
    static std::string make()
    {
        const std::string& area = KeptWireName<Area>();
        const std::string& shape = KeptWireName<Shape>();
        return area.substr(0, area.rfind('.') + 1) + shape.substr(shape.rfind('.') + 1);
    }
};

} // namespace Korbalux::RPC::Detail
