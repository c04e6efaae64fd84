#pragma once

// The commands of a frame's transmit results: the cumulative counters, the
// sampled history with its sampling settings, and the counters of the frame's
// size modifier (addressed by the frame: the modifier has no id of its own).
// The three reads of counters also go as "/Batch".

#include <tuple>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Frame {

struct GetCumulativeSnapshot {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Result;
};

struct GetHistoryCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = History;
};

struct GetFrameSizeModifierResult {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = FrameSizeModifierResult;
};

// Nanoseconds.
struct GetIntervalDuration {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = long long;
};
struct SetIntervalDuration {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Samples the server keeps per series, the running one included.
struct GetIntervalBufferLength {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = long long;
};
struct SetIntervalBufferLength {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

} // namespace Korbalux::Communication::Frame

namespace API::Detail {

struct FrameHistoryCommands {
    using GetHistory = Korbalux::Communication::Frame::GetHistoryCounters;
    using GetIntervalDuration = Korbalux::Communication::Frame::GetIntervalDuration;
    using SetIntervalDuration = Korbalux::Communication::Frame::SetIntervalDuration;
    using GetBufferLength = Korbalux::Communication::Frame::GetIntervalBufferLength;
    using SetBufferLength = Korbalux::Communication::Frame::SetIntervalBufferLength;
};

} // namespace API::Detail
