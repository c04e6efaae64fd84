/*
 * Instantiates the ICMPv4 session information core that the header declares extern.
 */
#include "api/icmp/ICMPEchoSessionInfo.h"

#include "api/icmp/EchoSessionInfoCoreImpl.h"
#include "api/icmp/ICMPEchoSession.h"

namespace API {

template class EchoSessionInfoCore<ICMPEchoFamily>;

} // namespace API
