#pragma once

// The commands of a multicast-membership family, which IGMP (IGMP.h) and MLD
// (MLD.h) declare alike: a protocol object per layer-3 configuration, member
// sessions of one group and version each, their join and leave (MLD: start and
// stop listening) and source-filtered listen, the three schedules that do those
// at set times, and two counter objects (one per session, one per protocol).
//
// The families differ in the names of some commands, their address and version
// types and their counter ids; everything else is this bundle.

#include <cstdint>
#include <map>
#include <vector>

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"
#include "communication/commands/Schedule.h"
#include "rpc/AddressSupport.h"

namespace Korbalux::Communication::Multicast {

// The source filter of a membership: listen to all sources but those listed
// (exclude), or only to those listed (include). One byte, sent as an INT32.
enum class FilterMode : std::uint8_t { Exclude = 0, Include = 1 };

// One snapshot of a counter object: the server's time (ns) and the counters by id.
template <typename CounterId>
using CounterSnapshot = CounterResult<std::map<CounterId, long long>>;

} // namespace Korbalux::Communication::Multicast

namespace Korbalux::Communication {

// The commands of one multicast-membership family, which an area declares once,
// naming itself:
//
//     namespace Korbalux::Communication::IGMP {
//     struct Membership : MulticastCommands<Membership, IPv4Address, Version, SessionInfo::CounterId,
//                                           ProtocolInfo::CounterId, "Join", "Leave", ...> {};
//     }
//
// Each command travels under the area: IGMP::Membership::Join is "IGMP.Join",
// SessionSnapshot "IGMP.SessionInfo.GetCumulativeSnapshot". The bundle is the
// family's traits as the library and the simulator both take them; the area
// adds which addresses are groups (IsGroup, kGroupRange as text).
template <typename Area, typename AddressType, typename VersionType, typename SessionCounterIdType,
          typename ProtocolCounterIdType, CommandName JoinName, CommandName LeaveName, CommandName ListenName,
          CommandName JoinScheduleName, CommandName LeaveScheduleName, CommandName SessionInfoCreateName>
struct MulticastCommands {
    using Address = AddressType;
    using Version = VersionType;
    using FilterMode = Multicast::FilterMode;
    using SessionCounterId = SessionCounterIdType;
    using ProtocolCounterId = ProtocolCounterIdType;
    using SessionResult = Multicast::CounterSnapshot<SessionCounterId>;
    using ProtocolResult = Multicast::CounterSnapshot<ProtocolCounterId>;

    // The layer-3 configuration's id; the protocol object's.
    using Destroy = AreaCommand<Area, "Destroy", Command<void, RemoteId>>;
    using Create = AreaCommand<Area, "Create", Creating<Destroy, Command<RemoteId, RemoteId>>>;
    // The protocol's id, the version and the group; the session's id.
    using DestroySession = AreaCommand<Area, "DestroySession", Command<void, RemoteId>>;
    using CreateSession =
        AreaCommand<Area, "CreateSession", Creating<DestroySession, Command<RemoteId, RemoteId, Version, Address>>>;
    // The versions without source filters.
    using Join = AreaCommand<Area, JoinName, Command<void, RemoteId>>;
    using Leave = AreaCommand<Area, LeaveName, Command<void, RemoteId>>;
    // The versions with source filters: the mode and the sources.
    using Listen = AreaCommand<Area, ListenName, Command<void, RemoteId, FilterMode, std::vector<Address>>>;

    // The session's id; the schedule's.
    using CreateJoinSchedule =
        AreaCommand<Area, JoinScheduleName, Creating<Schedule::Destroy, Command<RemoteId, RemoteId>>>;
    using CreateLeaveSchedule =
        AreaCommand<Area, LeaveScheduleName, Creating<Schedule::Destroy, Command<RemoteId, RemoteId>>>;
    using CreateListenSchedule =
        AreaCommand<Area, "CreateIPMulticastListenSchedule", Creating<Schedule::Destroy, Command<RemoteId, RemoteId>>>;
    using ScheduleSetFilterMode = AreaCommand<Area, "Schedule.SetFilterMode", Command<void, RemoteId, FilterMode>>;
    using ScheduleSetSourceList =
        AreaCommand<Area, "Schedule.SetSourceList", Command<void, RemoteId, std::vector<Address>>>;

    // The session's id; the counter object's.
    using SessionInfoDestroy = AreaCommand<Area, "SessionInfo.Destroy", Command<void, RemoteId>>;
    using SessionInfoCreate =
        AreaCommand<Area, SessionInfoCreateName, Creating<SessionInfoDestroy, Command<RemoteId, RemoteId>>>;
    using SessionSnapshot = AreaCommand<Area, "SessionInfo.GetCumulativeSnapshot", BatchedCommand<SessionResult>>;
    // The protocol's id; the counter object's.
    using ProtocolInfoDestroy = AreaCommand<Area, "ProtocolInfo.Destroy", Command<void, RemoteId>>;
    using ProtocolInfoCreate =
        AreaCommand<Area, "ProtocolInfo.Create", Creating<ProtocolInfoDestroy, Command<RemoteId, RemoteId>>>;
    using ProtocolSnapshot = AreaCommand<Area, "ProtocolInfo.GetCumulativeSnapshot", BatchedCommand<ProtocolResult>>;

    using Commands = CommandList<Create, Destroy, CreateSession, DestroySession, Join, Leave, Listen,
                                 CreateJoinSchedule, CreateLeaveSchedule, CreateListenSchedule, ScheduleSetFilterMode,
                                 ScheduleSetSourceList, SessionInfoCreate, SessionSnapshot, SessionInfoDestroy,
                                 ProtocolInfoCreate, ProtocolSnapshot, ProtocolInfoDestroy>;
};

} // namespace Korbalux::Communication
