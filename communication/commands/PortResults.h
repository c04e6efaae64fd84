#pragma once

// A port's receive results. The port has no result object of its own on the
// server: snapshot and history both name the port.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Port {

// Cumulative receive counters.
struct GetCounters : BatchedCommand<Result> {};
// The interval and cumulative samples the server still holds.
struct GetHistoryCounters : BatchedCommand<History> {};
// Sampling interval in nanoseconds. It belongs to the port's traffic interface
// on the server, so setting it changes it for every port of that interface.
struct GetIntervalDuration : Command<long long, RemoteId> {};
struct SetIntervalDuration : Command<void, RemoteId, long long> {};
// Number of samples the server keeps, the running one included.
struct GetIntervalCount : Command<long long, RemoteId> {};
struct SetIntervalCount : Command<void, RemoteId, long long> {};

using ResultCommands = CommandList<GetCounters, GetHistoryCounters, GetIntervalDuration, SetIntervalDuration,
                                   GetIntervalCount, SetIntervalCount>;

} // namespace Korbalux::Communication::Port
