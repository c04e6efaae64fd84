/*
 * Instantiates the ICMPv6 echo session core that the header declares extern.
 */
#include "api/icmp/ICMPv6EchoSession.h"

#include "api/icmp/EchoSessionCoreImpl.h"
#include "api/icmp/ICMPv6Protocol.h"
#include "api/icmp/ICMPv6EchoSessionInfo.h"

namespace API {

template class EchoSessionCore<ICMPv6EchoFamily>;

} // namespace API
