#pragma once

// A leave of an IGMPv1 or IGMPv2 membership at a set time: once started the
// server waits the schedule's initial time and then leaves the session's
// group. Made by the session's createSchedule ("IGMP.CreateLeaveSchedule"),
// owned by the session; everything else is Schedule's. Object name
// "IGMPLeave". Not published to scripts.
//
// Threads: the interpreter's thread only.

#include "api/igmp/IGMPv1MemberSession.h"
#include "api/igmp/IGMPv2MemberSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class IGMPLeave : public MulticastActionSchedule<IGMPLeave, IGMPFamily::Wire::CreateLeaveSchedule> {
public:
    // Sends "IGMP.CreateLeaveSchedule" with the session's id and waits; a
    // refusal propagates and nothing is made.
    explicit IGMPLeave(IGMPv1MemberSession& session) : MulticastActionSchedule(session, "IGMPLeave") {}
    explicit IGMPLeave(IGMPv2MemberSession& session) : MulticastActionSchedule(session, "IGMPLeave") {}
};

} // namespace API
