#pragma once

// A stream and its timing modifiers, each addressed by the stream's id;
// 64-bit values travel as one INT64 node.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Stream {

// Sent without waiting for the reply.
struct Destroy : Command<void, RemoteId> {};
// The port's id; the new stream's id.
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
struct ClearCounters : Command<void, RemoteId> {};
// -1: until stopped.
struct SetNumberOfFrames : Command<void, RemoteId, long long> {};
// Nanoseconds.
struct SetInterFrameGap : Command<void, RemoteId, long long> {};
// Nanoseconds.
struct SetInitialTimeToWait : Command<void, RemoteId, long long> {};
// Inter-burst gap in nanoseconds, then frames per burst.
struct SetMultipleBurstModifier : Command<void, RemoteId, long long, long long> {};
// The variance of the gaps, passed on unchanged.
struct SetNormalDistributionModifier : Command<void, RemoteId, long long> {};
struct GetRuntimeStatus : BatchedCommand<RuntimeStatusResult> {};

using Commands =
    CommandList<Create, Destroy, Start, Stop, ClearCounters, SetNumberOfFrames, SetInterFrameGap, SetInitialTimeToWait,
                SetMultipleBurstModifier, SetNormalDistributionModifier, GetRuntimeStatus>;

} // namespace Korbalux::Communication::Stream
