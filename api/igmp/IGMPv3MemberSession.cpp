/*
 * Adds the source filter to the attributes a member session describes, and offers the listen
 * schedule as its one schedule type.
 */
#include "api/igmp/IGMPv3MemberSession.h"

#include "api/igmp/IGMPIPMulticastListen.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

const AttributeTable& IGMPv3MemberSession::DescriptionAttributes() const
{
    // Built once, on the first call, from the base class's table plus these two rows.
    static const AttributeTable table = IGMPMemberSession::DescriptionAttributes().With<IGMPv3MemberSession>({
        {"SourceFilterMode", &IGMPv3MemberSession::SourceFilterModeGet},
        {"SourceList", &IGMPv3MemberSession::SourceListGet},
    });
    return table;
}

Schedule* IGMPv3MemberSession::createSchedule(const std::type_info& type)
{
    return Detail::MakeMulticastSchedule<IGMPIPMulticastListen>(*this, type, "IGMPv3MemberSession");
}

} // namespace API
