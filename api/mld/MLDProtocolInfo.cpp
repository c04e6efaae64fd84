/*
 * Holds the explicit instantiation of the protocol-wide counters, which the header declares extern
 * for other units.
 */
#include "api/mld/MLDProtocolInfo.h"

#include "api/mld/MLDProtocol.h"
#include "api/multicast/MulticastCountersImpl.h"

namespace API {

template class MulticastCounters<MLDProtocolInfo, MLDProtocol, MLDFamily::Wire::ProtocolInfoCreate,
                                 MLDFamily::Wire::ProtocolSnapshot, MLDFamily::Wire::ProtocolInfoDestroy>;

} // namespace API
