/*
 * Holds the explicit instantiation of the protocol-wide counters, so includers of the header link
 * against this copy.
 */
#include "api/igmp/IGMPProtocolInfo.h"

#include "api/igmp/IGMPProtocol.h"
#include "api/multicast/MulticastCountersImpl.h"

namespace API {

template class MulticastCounters<IGMPProtocolInfo, IGMPProtocol, IGMPFamily::Wire::ProtocolInfoCreate,
                                 IGMPFamily::Wire::ProtocolSnapshot, IGMPFamily::Wire::ProtocolInfoDestroy>;

} // namespace API
