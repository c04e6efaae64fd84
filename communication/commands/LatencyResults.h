#pragma once

// The receive results of the latency analysers, each addressed by the
// analyser's id: the cumulative counters, the sampled history and the
// history's two sampling settings.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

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

} // namespace Korbalux::Communication::Latency::Basic

namespace Korbalux::Communication::Latency::Tracker {

// The counters and the packet count of every bucket.
struct GetCounters : BatchedCommand<Result> {};
struct GetHistoryCounters : BatchedCommand<ResultHistory> {};
// Nanoseconds.
struct GetIntervalDuration : Command<long long, RemoteId> {};
struct SetIntervalDuration : Command<void, RemoteId, long long> {};
// Samples the server keeps per series, the running one included.
struct GetIntervalBufferLength : Command<long long, RemoteId> {};
struct SetIntervalBufferLength : Command<void, RemoteId, long long> {};

using ResultCommands = CommandList<GetCounters, GetHistoryCounters, GetIntervalDuration, SetIntervalDuration,
                                   GetIntervalBufferLength, SetIntervalBufferLength>;

} // namespace Korbalux::Communication::Latency::Tracker
