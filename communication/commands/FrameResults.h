#pragma once

// A frame's transmit results: the cumulative counters, the sampled history with
// its sampling settings, and the counters of the frame's size modifier
// (addressed by the frame: the modifier has no id of its own).

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Frame {

struct GetCumulativeSnapshot : BatchedCommand<Result> {};
struct GetHistoryCounters : BatchedCommand<History> {};
struct GetFrameSizeModifierResult : BatchedCommand<FrameSizeModifierResult> {};
// Nanoseconds.
struct GetIntervalDuration : Command<long long, RemoteId> {};
struct SetIntervalDuration : Command<void, RemoteId, long long> {};
// Samples the server keeps per series, the running one included.
struct GetIntervalBufferLength : Command<long long, RemoteId> {};
struct SetIntervalBufferLength : Command<void, RemoteId, long long> {};

using ResultCommands =
    CommandList<GetCumulativeSnapshot, GetHistoryCounters, GetFrameSizeModifierResult, GetIntervalDuration,
                SetIntervalDuration, GetIntervalBufferLength, SetIntervalBufferLength>;

} // namespace Korbalux::Communication::Frame
