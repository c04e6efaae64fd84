#pragma once

// The traffic-server commands of a stream and of its timing modifiers. Each
// addresses one stream by its id; 64-bit values travel as one INT64 node.
// Wire names follow the type names ("Stream.Create", ...).

#include <tuple>
#include <vector>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Stream {

// The port's id; the new stream's id.
struct Create {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = RPC::RemoteId;
};

// Sent without waiting for the reply.
struct Destroy {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

struct Start {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

struct Stop {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

struct ClearCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

// -1: until stopped.
struct SetNumberOfFrames {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Nanoseconds.
struct SetInterFrameGap {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Nanoseconds.
struct SetInitialTimeToWait {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Inter-burst gap in nanoseconds, then frames per burst.
struct SetMultipleBurstModifier {
    using argument_type = std::tuple<RPC::RemoteId, long long, long long>;
    using result_type = void;
};

// The variance of the gaps, passed on unchanged.
struct SetNormalDistributionModifier {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Also sent as "Stream.GetRuntimeStatus/Batch" (api/core/RefreshableResult.h).
struct GetRuntimeStatus {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = RuntimeStatusResult;
};

} // namespace Korbalux::Communication::Stream
