#pragma once

// The ICMPv6 echo (ping) sessions a server runs for the IPv6 protocol of a
// port. CreateSession names the port; every other command names the session.
// The loop interval travels in nanoseconds. The records are laid out as the
// IPv4 family's.

#include <cstdint>
#include <string>
#include <tuple>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::ICMPv6 {

// Echo requests received, echo replies received, echo requests sent, echo
// replies sent, in that order.
using Snapshot = std::tuple<long long, long long, long long, long long>;
// The server's time of the snapshot (ns since the epoch) and the snapshot.
using ICMPv6Result = std::tuple<long long, Snapshot>;

// The port's id and the echo identifier; the new session's id.
struct CreateSession : Command<RemoteId, RemoteId, std::int32_t> {};
struct DestroySession : Command<void, RemoteId> {};
struct SetDestinationIP : Command<void, RemoteId, std::string> {};
struct SetHopLimit : Command<void, RemoteId, std::int32_t> {};
struct SetTrafficClass : Command<void, RemoteId, std::int32_t> {};
// Bytes of data after the ICMPv6 header of each echo request.
struct SetDataSize : Command<void, RemoteId, std::int32_t> {};
struct SetEchoLoopInterval : Command<void, RemoteId, long long> {};
struct SetEchoLoopCount : Command<void, RemoteId, long long> {};
struct SendEchoRequest : Command<void, RemoteId> {};
struct StartEchoLoop : Command<void, RemoteId> {};
struct StopEchoLoop : Command<void, RemoteId> {};
struct ClearStats : Command<void, RemoteId> {};
// The counters without a time stamp: what servers had before the snapshot.
struct GetStats : Command<Snapshot, RemoteId> {};

using Commands = CommandList<CreateSession, DestroySession, SetDestinationIP, SetHopLimit, SetTrafficClass, SetDataSize,
                             SetEchoLoopInterval, SetEchoLoopCount, SendEchoRequest, StartEchoLoop, StopEchoLoop,
                             ClearStats, GetStats>;

} // namespace Korbalux::Communication::ICMPv6

namespace Korbalux::Communication::ICMPv6::SessionInfo {

// Names the session (there is no server object of its own).
struct GetCumulativeSnapshot : BatchedCommand<ICMPv6Result> {};

using Commands = CommandList<GetCumulativeSnapshot>;

} // namespace Korbalux::Communication::ICMPv6::SessionInfo
