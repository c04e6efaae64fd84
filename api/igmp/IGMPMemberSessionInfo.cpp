/*
 * Holds the explicit instantiation of the member session counters; its template arguments must
 * stay identical to the header's extern declaration.
 */
#include "api/igmp/IGMPMemberSessionInfo.h"

#include "api/igmp/IGMPMemberSession.h"
#include "api/multicast/MulticastCountersImpl.h"

namespace API {

template class MulticastCounters<IGMPMemberSessionInfo, IGMPMemberSession, IGMPFamily::Wire::SessionInfoCreate,
                                 IGMPFamily::Wire::SessionSnapshot, IGMPFamily::Wire::SessionInfoDestroy>;

} // namespace API
