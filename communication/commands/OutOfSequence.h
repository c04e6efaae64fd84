#pragma once

// The out-of-sequence analyser of a port: reads the sequence-number tag of the
// received frames that match a BPF filter and counts those out of sequence,
// invalid or missing. Its tag settings live on the server. Addressed by the
// analyser's id (Create: by its port's).

#include <cstdint>
#include <string>

#include "communication/FrameTagRecords.h"
#include "communication/ReceiveTagRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::OutOfSequence {

// Port id; the new analyser's id.
struct Create : Command<RemoteId, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};
// The server compiles the text; one it cannot compile is refused with BadFilter.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct ClearCounters : Command<void, RemoteId> {};

struct SetTagFormat : Command<void, RemoteId, packet::TagFormat> {};
struct SetTagMetrics : Command<void, RemoteId, packet::TagMetrics> {};
// Bytes from the end of the frame.
struct SetTagPosition : Command<void, RemoteId, std::int32_t> {};
struct SetDefaultTagFormat : Command<void, RemoteId> {};
struct SetDefaultTagMetrics : Command<void, RemoteId> {};
struct SetDefaultTagPosition : Command<void, RemoteId> {};
struct GetTagFormat : Command<packet::ReceivedTagFormat, RemoteId> {};
struct GetTagMetrics : Command<packet::TagMetrics, RemoteId> {};
struct GetTagPosition : Command<std::int32_t, RemoteId> {};

using Commands = CommandList<Create, Destroy, SetFilter, ClearCounters, SetTagFormat, SetTagMetrics, SetTagPosition,
                             SetDefaultTagFormat, SetDefaultTagMetrics, SetDefaultTagPosition, GetTagFormat,
                             GetTagMetrics, GetTagPosition>;

} // namespace Korbalux::Communication::OutOfSequence
