#pragma once

// A basic trigger's receive results: the cumulative counters, the sampled
// history and its two sampling settings, each addressed by the trigger's id.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Trigger {

struct GetCounters : BatchedCommand<Result> {};
struct GetHistoryCounters : BatchedCommand<History> {};
// Nanoseconds.
struct GetIntervalDuration : Command<long long, RemoteId> {};
struct SetIntervalDuration : Command<void, RemoteId, long long> {};
// Samples the server keeps per series, the running one included.
struct GetIntervalBufferLength : Command<long long, RemoteId> {};
struct SetIntervalBufferLength : Command<void, RemoteId, long long> {};

using ResultCommands = CommandList<GetCounters, GetHistoryCounters, GetIntervalDuration, SetIntervalDuration,
                                   GetIntervalBufferLength, SetIntervalBufferLength>;

} // namespace Korbalux::Communication::Trigger
