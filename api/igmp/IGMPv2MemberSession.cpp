/*
 * Makes the timed join or leave schedule that the requested type names, bound to this session,
 * through the shared multicast helper.
 */
#include "api/igmp/IGMPv2MemberSession.h"

#include "api/igmp/IGMPJoin.h"
#include "api/igmp/IGMPLeave.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

Schedule* IGMPv2MemberSession::createSchedule(const std::type_info& type)
{
    return Detail::MakeMulticastSchedule<IGMPJoin, IGMPLeave>(*this, type, "IGMPv2MemberSession");
}

} // namespace API
