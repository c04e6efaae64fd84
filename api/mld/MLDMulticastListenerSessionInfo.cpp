/*
 * Holds the explicit instantiation of the session counters that the header declares extern; other
 * units rely on it when they link.
 */
#include "api/mld/MLDMulticastListenerSessionInfo.h"

#include "api/mld/MLDMulticastListenerSession.h"
#include "api/multicast/MulticastCountersImpl.h"

namespace API {

template class MulticastCounters<MLDMulticastListenerSessionInfo, MLDMulticastListenerSession,
                                 MLDFamily::Wire::SessionInfoCreate, MLDFamily::Wire::SessionSnapshot,
                                 MLDFamily::Wire::SessionInfoDestroy>;

} // namespace API
