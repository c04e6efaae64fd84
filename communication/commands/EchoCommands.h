#pragma once

// The commands of an echo (ping) session family, which ICMP (ICMP.h) and
// ICMPv6 (ICMPv6.h) declare alike: only the names of the two header fields and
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

namespace Korbalux::Communication {

// The commands of one echo family, which an area declares once, naming itself:
//
//     namespace Korbalux::Communication::ICMPv4 {
//     struct EchoCommands : EchoSessionCommands<EchoCommands, "SetTTL", "SetTypeOfService", IPv4Address, false> {
//         static constexpr const char* kArea = "ICMPv4";
//     };
//     }
//
// Each command travels under the area: ICMPv4::EchoCommands::Send is
// "ICMPv4.SendEchoRequest", GetSnapshot "ICMPv4.SessionInfo.GetCumulativeSnapshot".
// The bundle is the family's traits as the library and the simulator both take
// them: the commands under the names every family shares, the address type of
// the destination, and whether the server refuses a new traffic class while
// the port runs.
template <typename Area, CommandName HopLimitName, CommandName TrafficClassName, typename AddressType,
          bool TrafficClassOnlyWhilePortStopped>
struct EchoSessionCommands {
    using Address = AddressType;
    static constexpr bool kTrafficClassOnlyWhilePortStopped = TrafficClassOnlyWhilePortStopped;

    // The port's id and the echo identifier; the new session's id.
    using Destroy = AreaCommand<Area, "DestroySession", Command<void, RemoteId>>;
    using Create = AreaCommand<Area, "CreateSession", Creating<Destroy, Command<RemoteId, RemoteId, std::int32_t>>>;
    // The address as text.
    using SetDestination = AreaCommand<Area, "SetDestinationIP", Command<void, RemoteId, std::string>>;
    // The TTL or hop limit.
    using SetHopLimitCommand = AreaCommand<Area, HopLimitName, Command<void, RemoteId, std::int32_t>>;
    // The type of service or traffic class.
    using SetTrafficClassCommand = AreaCommand<Area, TrafficClassName, Command<void, RemoteId, std::int32_t>>;
    // Bytes of data after the ICMP(v6) header of each request.
    using SetSize = AreaCommand<Area, "SetDataSize", Command<void, RemoteId, std::int32_t>>;
    // Nanoseconds.
    using SetLoopInterval = AreaCommand<Area, "SetEchoLoopInterval", Command<void, RemoteId, long long>>;
    using SetLoopCount = AreaCommand<Area, "SetEchoLoopCount", Command<void, RemoteId, long long>>;
    using Send = AreaCommand<Area, "SendEchoRequest", Command<void, RemoteId>>;
    using Start = AreaCommand<Area, "StartEchoLoop", Command<void, RemoteId>>;
    using Stop = AreaCommand<Area, "StopEchoLoop", Command<void, RemoteId>>;
    using Clear = AreaCommand<Area, "ClearStats", Command<void, RemoteId>>;
    // The counters without a time stamp: what servers had before the snapshot.
    using GetCounters = AreaCommand<Area, "GetStats", Command<Echo::Snapshot, RemoteId>>;
    // The time-stamped counters; names the session (there is no server object
    // of its own).
    using GetSnapshot = AreaCommand<Area, "SessionInfo.GetCumulativeSnapshot", BatchedCommand<Echo::Result>>;

    using Snapshot = Echo::Snapshot;
    using Result = Echo::Result;

    using Commands = CommandList<Create, Destroy, SetDestination, SetHopLimitCommand, SetTrafficClassCommand, SetSize,
                                 SetLoopInterval, SetLoopCount, Send, Start, Stop, Clear, GetCounters, GetSnapshot>;
};

} // namespace Korbalux::Communication
