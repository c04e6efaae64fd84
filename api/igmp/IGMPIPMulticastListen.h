#pragma once

// A source-filtered listen of an IGMPv3 membership at a set time: once started
// the server waits the schedule's initial time and then applies the
// schedule's filter mode and sources to the session's group. Made by the
// session's createSchedule ("IGMP.CreateIPMulticastListenSchedule", then the
// first filter, Exclude), owned by the session. Object name
// "IpMulticastListen". Not published to scripts.
//
// Everything but the constructor is the listen schedule's of every multicast
// family (MulticastSchedules.h): SourceFilterGet/Set
// ("IGMP.Schedule.SetFilterMode"), MulticastSourcesGet/Set
// ("IGMP.Schedule.SetSourceList", dotted-decimal texts), kept once the server
// accepted them and apart from the session's own filter.
//
// Threads: the interpreter's thread only.

#include "api/igmp/IGMPv3MemberSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class IGMPIPMulticastListen : public MulticastListenSchedule<IGMPIPMulticastListen, IGMPFamily> {
public:
    // Sends "IGMP.CreateIPMulticastListenSchedule" with the session's id, then
    // "IGMP.Schedule.SetFilterMode" (exclude); a refusal propagates and nothing
    // is left on the server.
    explicit IGMPIPMulticastListen(IGMPv3MemberSession& session) : MulticastListenSchedule(session, "IpMulticastListen")
    {
    }
};

} // namespace API
