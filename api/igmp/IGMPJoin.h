#pragma once

// A join of an IGMPv1 or IGMPv2 membership at a set time: once started the
// server waits the schedule's initial time and then joins the session's group.
// Made by the session's createSchedule ("IGMP.CreateJoinSchedule"), owned by
// the session; everything else is Schedule's. Object name "IgmpJoin". Not
// published to scripts.
//
// Threads: the interpreter's thread only.

#include "api/igmp/IGMPv1MemberSession.h"
#include "api/igmp/IGMPv2MemberSession.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

class IGMPJoin : public MulticastActionSchedule<IGMPJoin, IGMPFamily::Wire::CreateJoinSchedule> {
public:
    // Sends "IGMP.CreateJoinSchedule" with the session's id and waits; a
    // refusal propagates and nothing is made.
    explicit IGMPJoin(IGMPv1MemberSession& session) : MulticastActionSchedule(session, "IgmpJoin") {}
    explicit IGMPJoin(IGMPv2MemberSession& session) : MulticastActionSchedule(session, "IgmpJoin") {}
};

} // namespace API
