#pragma once

// The receive results of the latency analysers, each addressed by the
// analyser's id.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

// Basic: the cumulative counters, the sampled history and its two sampling
// settings.
namespace Korbalux::Communication::Latency::Basic {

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

}  // namespace Korbalux::Communication::Latency::Basic
