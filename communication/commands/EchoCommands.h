#pragma once

// The commands of an echo (ping) session family, which ICMP (ICMP.h) and
// ICMPv6 (ICMPv6.h) declare alike. A command's wire name is its type name, so
// each family declares its own commands in its own namespace (its wire area)
// through BURSTMILL_ECHO_FAMILY; only the names of the two header fields and
// the address differ.
//
// CreateSession names the port; every other command names the session. The
// loop interval travels in nanoseconds.

#include <cstdint>
#include <string>
#include <tuple>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::Echo {

// Echo requests received, echo replies received, echo requests sent, echo
// replies sent, in that order.
using Snapshot = std::tuple<long long, long long, long long, long long>;
// The server's time of the snapshot (ns since the epoch) and the snapshot.
using Result = std::tuple<long long, Snapshot>;

} // namespace Korbalux::Communication::Echo

// Declares the echo family Area (its namespace under Korbalux::Communication,
// which is its wire area) with these commands:
//   CreateSession       the port's id and the echo identifier; the new session's id
//   DestroySession, SetDestinationIP (the address text)
//   HopLimitName        the TTL or hop limit
//   TrafficClassName    the type of service or traffic class
//   SetDataSize         bytes of data after the ICMP(v6) header of each request
//   SetEchoLoopInterval, SetEchoLoopCount, SendEchoRequest, StartEchoLoop,
//   StopEchoLoop, ClearStats
//   GetStats            the counters without a time stamp: what servers had
//                       before the snapshot
//   SessionInfo::GetCumulativeSnapshot
//                       the time-stamped counters (names the session; there is
//                       no server object of its own)
// the area's Commands and SessionInfo::Commands lists, and EchoCommands, the
// family's traits as the library and the simulator both take them: the
// commands under the names every family shares, the area's name, the address
// type of the destination, and whether the server refuses a new traffic class
// while the port runs.
#define BURSTMILL_ECHO_FAMILY(Area, HopLimitName, TrafficClassName, AddressType, TrafficClassOnlyWhilePortStopped)   \
    namespace Korbalux::Communication::Area {                                                                        \
    struct CreateSession : Command<RemoteId, RemoteId, std::int32_t> {};                                             \
    struct DestroySession : Command<void, RemoteId> {};                                                              \
    struct SetDestinationIP : Command<void, RemoteId, std::string> {};                                               \
    struct HopLimitName : Command<void, RemoteId, std::int32_t> {};                                                  \
    struct TrafficClassName : Command<void, RemoteId, std::int32_t> {};                                              \
    struct SetDataSize : Command<void, RemoteId, std::int32_t> {};                                                   \
    struct SetEchoLoopInterval : Command<void, RemoteId, long long> {};                                              \
    struct SetEchoLoopCount : Command<void, RemoteId, long long> {};                                                 \
    struct SendEchoRequest : Command<void, RemoteId> {};                                                             \
    struct StartEchoLoop : Command<void, RemoteId> {};                                                               \
    struct StopEchoLoop : Command<void, RemoteId> {};                                                                \
    struct ClearStats : Command<void, RemoteId> {};                                                                  \
    struct GetStats : Command<Echo::Snapshot, RemoteId> {};                                                          \
    using Commands = CommandList<CreateSession, DestroySession, SetDestinationIP, HopLimitName, TrafficClassName,    \
                                 SetDataSize, SetEchoLoopInterval, SetEchoLoopCount, SendEchoRequest, StartEchoLoop, \
                                 StopEchoLoop, ClearStats, GetStats>;                                                \
    namespace SessionInfo {                                                                                          \
    struct GetCumulativeSnapshot : BatchedCommand<Echo::Result> {};                                                  \
    using Commands = CommandList<GetCumulativeSnapshot>;                                                             \
    }                                                                                                                \
    struct EchoCommands {                                                                                            \
        static constexpr const char* kArea = #Area;                                                                  \
        using Address = AddressType;                                                                                 \
        static constexpr bool kTrafficClassOnlyWhilePortStopped = TrafficClassOnlyWhilePortStopped;                  \
        using Create = CreateSession;                                                                                \
        using Destroy = DestroySession;                                                                              \
        using SetDestination = SetDestinationIP;                                                                     \
        using SetHopLimitCommand = HopLimitName;                                                                     \
        using SetTrafficClassCommand = TrafficClassName;                                                             \
        using SetSize = SetDataSize;                                                                                 \
        using SetLoopInterval = SetEchoLoopInterval;                                                                 \
        using SetLoopCount = SetEchoLoopCount;                                                                       \
        using Send = SendEchoRequest;                                                                                \
        using Start = StartEchoLoop;                                                                                 \
        using Stop = StopEchoLoop;                                                                                   \
        using Clear = ClearStats;                                                                                    \
        using GetCounters = GetStats;                                                                                \
        using GetSnapshot = SessionInfo::GetCumulativeSnapshot;                                                      \
        using Snapshot = Echo::Snapshot;                                                                             \
        using Result = Echo::Result;                                                                                 \
    };                                                                                                               \
    }
