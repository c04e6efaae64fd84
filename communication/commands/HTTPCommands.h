#pragma once

// What the HTTP areas share (HTTPClient.h, HTTPServer.h, HTTPMultiClient.h,
// HTTPMultiServer.h): the request's enumerations as they travel, and the shapes
// of the settings several areas serve alike.
//
// The TCP options of a connection (segment size, receive window, window
// scaling, slow start, congestion avoidance) are served by every area, but the
// areas name the window-scaling commands differently: each passes its names.
// A congestion-avoidance algorithm travels as its lower-case name ("newreno").

#include <cstdint>
#include <string>

#include "communication/commands/Command.h"
#include "rpc/WireEnum.h"

namespace Korbalux::Communication::HTTP {

// Which start the single-request client's request waits for.
enum class RequestStartType : std::int32_t {
    Direct = 1,
    Scheduled = 2,
};

// The single-request client's request, as the server reports it.
enum class RequestStatus : std::int32_t {
    Configuration = 100,
    Scheduled = 110,
    Connecting = 120,
    Running = 130,
    Finished = 140,
    Stopped = 150,
    Error = 160,
};
inline constexpr RequestStatus kRequestStatuses[] = {
    RequestStatus::Configuration, RequestStatus::Scheduled, RequestStatus::Connecting, RequestStatus::Running,
    RequestStatus::Finished,      RequestStatus::Stopped,   RequestStatus::Error,
};
// Every status a server reports; another is a malformed reply (rpc/WireEnum.h).
constexpr RPC::WireValues<RequestStatus> KnownWireValues(RequestStatus)
{
    return {"HTTP request status", kRequestStatuses};
}

// The single-request server's status; any other value is unknown.
enum class ServerStatus : std::int32_t {
    Running = 100,
    Stopped = 110,
    Error = 900,
};

} // namespace Korbalux::Communication::HTTP

namespace Korbalux::Communication {

// The TCP options of one area, each command naming the object:
//
//     struct Tcp : TcpOptionCommands<Tcp, "SetWindowScaleEnabled", "IsWindowScaleEnabled", "ReceiveWindowScale"> {};
//
// serves "<area>.Set/GetMaximumSegmentSize", "Set/GetInitialWindowSize" (bytes),
// the window-scaling switch under the two names given, "Set/Get<ScaleName>" (the
// shift, 0 to 8), "Set/GetSlowStartThreshold" (bytes) and
// "Set/GetCongestionAvoidanceAlgorithm" (the algorithm's name).
template <typename Area, CommandName ScalingSetName, CommandName ScalingGetName, CommandName ScaleName>
struct TcpOptionCommands {
    using SetMaximumSegmentSize = AreaCommand<Area, "SetMaximumSegmentSize", Command<void, RemoteId, std::int32_t>>;
    using GetMaximumSegmentSize = AreaCommand<Area, "GetMaximumSegmentSize", Command<std::int32_t, RemoteId>>;
    using SetInitialWindowSize = AreaCommand<Area, "SetInitialWindowSize", Command<void, RemoteId, std::int32_t>>;
    using GetInitialWindowSize = AreaCommand<Area, "GetInitialWindowSize", Command<std::int32_t, RemoteId>>;
    using SetWindowScaling = AreaCommand<Area, ScalingSetName, Command<void, RemoteId, bool>>;
    using GetWindowScaling = AreaCommand<Area, ScalingGetName, Command<bool, RemoteId>>;
    using SetWindowScale = AreaCommand<Area, CommandName("Set") + ScaleName, Command<void, RemoteId, std::int32_t>>;
    using GetWindowScale = AreaCommand<Area, CommandName("Get") + ScaleName, Command<std::int32_t, RemoteId>>;
    using SetSlowStartThreshold = AreaCommand<Area, "SetSlowStartThreshold", Command<void, RemoteId, std::int32_t>>;
    using GetSlowStartThreshold = AreaCommand<Area, "GetSlowStartThreshold", Command<std::int32_t, RemoteId>>;
    using SetCongestionAvoidance =
        AreaCommand<Area, "SetCongestionAvoidanceAlgorithm", Command<void, RemoteId, std::string>>;
    using GetCongestionAvoidance = AreaCommand<Area, "GetCongestionAvoidanceAlgorithm", Command<std::string, RemoteId>>;

    using Commands =
        CommandList<SetMaximumSegmentSize, GetMaximumSegmentSize, SetInitialWindowSize, GetInitialWindowSize,
                    SetWindowScaling, GetWindowScaling, SetWindowScale, GetWindowScale, SetSlowStartThreshold,
                    GetSlowStartThreshold, SetCongestionAvoidance, GetCongestionAvoidance>;
};

// The history sampling a single-request client or server gives the sessions it
// makes: the interval (ns) and the number of intervals kept, for the HTTP and
// for the TCP counters. The buffer lengths are set as "...IntervalBufferLength"
// and read as "...BufferLength".
template <typename Area>
struct SessionHistoryCommands {
    using SetHistoryInterval = AreaCommand<Area, "SetHistoryIntervalDuration", Command<void, RemoteId, long long>>;
    using GetHistoryInterval = AreaCommand<Area, "GetHistoryIntervalDuration", Command<long long, RemoteId>>;
    using SetHistoryLength = AreaCommand<Area, "SetHistoryIntervalBufferLength", Command<void, RemoteId, long long>>;
    using GetHistoryLength = AreaCommand<Area, "GetHistoryBufferLength", Command<long long, RemoteId>>;
    using SetTcpHistoryInterval =
        AreaCommand<Area, "SetTcpHistoryIntervalDuration", Command<void, RemoteId, long long>>;
    using GetTcpHistoryInterval = AreaCommand<Area, "GetTcpHistoryIntervalDuration", Command<long long, RemoteId>>;
    using SetTcpHistoryLength =
        AreaCommand<Area, "SetTcpHistoryIntervalBufferLength", Command<void, RemoteId, long long>>;
    using GetTcpHistoryLength = AreaCommand<Area, "GetTcpHistoryBufferLength", Command<long long, RemoteId>>;

    using Commands =
        CommandList<SetHistoryInterval, GetHistoryInterval, SetHistoryLength, GetHistoryLength, SetTcpHistoryInterval,
                    GetTcpHistoryInterval, SetTcpHistoryLength, GetTcpHistoryLength>;
};

// The result sampling of a multi-session client or server: the interval (ns)
// and the number of interval snapshots kept.
template <typename Area>
struct SnapshotSamplingCommands {
    using SetInterval = AreaCommand<Area, "SetSnapshotInterval", Command<void, RemoteId, long long>>;
    using GetInterval = AreaCommand<Area, "GetSnapshotInterval", Command<long long, RemoteId>>;
    using SetBufferLength = AreaCommand<Area, "SetSnapshotBufferLength", Command<void, RemoteId, long long>>;
    using GetBufferLength = AreaCommand<Area, "GetSnapshotBufferLength", Command<long long, RemoteId>>;

    using Commands = CommandList<SetInterval, GetInterval, SetBufferLength, GetBufferLength>;
};

} // namespace Korbalux::Communication
