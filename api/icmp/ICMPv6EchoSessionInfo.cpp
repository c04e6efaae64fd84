/*
 * Emits the echo counter core's code for the ICMPv6 family.
 */
#include "api/icmp/ICMPv6EchoSessionInfo.h"

#include "api/icmp/EchoSessionInfoCoreImpl.h"
#include "api/icmp/ICMPv6EchoSession.h"

namespace API {

template class EchoSessionInfoCore<ICMPv6EchoFamily>;

} // namespace API
