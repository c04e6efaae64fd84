#pragma once

// The commands of a stream's transmit results: the cumulative counters, the
// sampled history and its two sampling settings. Each is addressed by the
// stream's remote id; the two reads of counters also go as "/Batch".

#include <tuple>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Stream {

struct GetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = StreamResult;
};

struct GetHistoryCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = History;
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

} // namespace Korbalux::Communication::Stream

namespace API::Detail {

struct StreamHistoryCommands {
    using GetHistory = Korbalux::Communication::Stream::GetHistoryCounters;
    using GetIntervalDuration = Korbalux::Communication::Stream::GetIntervalDuration;
    using SetIntervalDuration = Korbalux::Communication::Stream::SetIntervalDuration;
    using GetBufferLength = Korbalux::Communication::Stream::GetIntervalBufferLength;
    using SetBufferLength = Korbalux::Communication::Stream::SetIntervalBufferLength;
};

} // namespace API::Detail
