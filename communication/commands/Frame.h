#pragma once

// A frame, its tags and its size modifiers, addressed by the frame's id (Create:
// by its stream's).

#include <cstdint>
#include <vector>

#include "communication/FrameTagRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Frame {

// Stream id; the new frame's id.
struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The raw bytes travel as one string value.
struct SetBytes : Command<void, RemoteId, std::vector<unsigned char>> {};
struct ClearCounters : Command<void, RemoteId> {};

// The switches the server applies to the frame's bytes when sending.
struct GetL3AutoChecksumEnabled : NewerCommand<bool, RemoteId> {};
struct SetL3AutoChecksumEnabled : Command<void, RemoteId, bool> {};
struct GetL3AutoLengthEnabled : NewerCommand<bool, RemoteId> {};
struct SetL3AutoLengthEnabled : Command<void, RemoteId, bool> {};
struct GetL4AutoChecksumEnabled : NewerCommand<bool, RemoteId> {};
struct SetL4AutoChecksumEnabled : Command<void, RemoteId, bool> {};
struct GetL4AutoLengthEnabled : NewerCommand<bool, RemoteId> {};
struct SetL4AutoLengthEnabled : Command<void, RemoteId, bool> {};

// Size modifiers are settings of the frame's object: (frame id, minimum,
// maximum, step, iteration) and (frame id, minimum, maximum).
struct SetGrowingSizeModifier : Command<void, RemoteId, std::int64_t, std::int64_t, std::int64_t, std::int64_t> {};
struct SetRandomSizeModifier : Command<void, RemoteId, std::int64_t, std::int64_t> {};

// Tags are addressed by the frame's id and the tag type (0 time stamp,
// 1 sequence number).
// The flag travels as an int32: 1 on, 0 off.
struct EnableTag : Command<void, RemoteId, std::int32_t, std::int32_t> {};
struct SetTagPosition : Command<void, RemoteId, std::int32_t, std::int32_t> {};
struct SetAutomaticTagPosition : Command<void, RemoteId, std::int32_t> {};
struct GetTagPosition : Command<std::int32_t, RemoteId, std::int32_t> {};
struct GetTagFormat : Command<packet::TagFormat, RemoteId, std::int32_t> {};
struct GetTagMetrics : Command<packet::TagMetrics, RemoteId, std::int32_t> {};

using Commands =
    CommandList<Create, Destroy, SetBytes, ClearCounters, GetL3AutoChecksumEnabled, SetL3AutoChecksumEnabled,
                GetL3AutoLengthEnabled, SetL3AutoLengthEnabled, GetL4AutoChecksumEnabled, SetL4AutoChecksumEnabled,
                GetL4AutoLengthEnabled, SetL4AutoLengthEnabled, SetGrowingSizeModifier, SetRandomSizeModifier,
                EnableTag, SetTagPosition, SetAutomaticTagPosition, GetTagPosition, GetTagFormat, GetTagMetrics>;

} // namespace Korbalux::Communication::Frame
