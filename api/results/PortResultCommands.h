#pragma once

// The server commands behind a port's receive results. Each takes the port's
// id first. The port has no result object of its own on the server: snapshot
// and history both name the port.

#include <tuple>

#include "communication/ResultRecords.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Port {

// Cumulative receive counters; "/Batch" form on newer servers.
struct GetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Result;
};

// The interval and cumulative samples the server still holds; "/Batch" form on
// newer servers.
struct GetHistoryCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = History;
};

// Sampling interval in nanoseconds. It belongs to the port's traffic interface
// on the server, so setting it changes it for every port of that interface.
struct GetIntervalDuration {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = long long;
};

struct SetIntervalDuration {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

// Number of samples the server keeps, the running one included.
struct GetIntervalCount {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = long long;
};

struct SetIntervalCount {
    using argument_type = std::tuple<RPC::RemoteId, long long>;
    using result_type = void;
};

} // namespace Korbalux::Communication::Port
