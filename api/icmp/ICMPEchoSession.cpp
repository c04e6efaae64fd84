/*
 * Instantiates the ICMPv4 echo session core that the header declares extern.
 */
#include "api/icmp/ICMPEchoSession.h"

#include "api/icmp/EchoSessionCoreImpl.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/icmp/ICMPEchoSessionInfo.h"

namespace API {

template class EchoSessionCore<ICMPEchoFamily>;

} // namespace API
