/*
 * Compiles the echo protocol core for ICMPv6, which the header declares extern.
 */
#include "api/icmp/ICMPv6Protocol.h"

#include "api/icmp/EchoProtocolCoreImpl.h"
#include "api/icmp/ICMPv6EchoSession.h"
#include "api/port/IPv6Configuration.h"

namespace API {

template class EchoProtocolCore<ICMPv6EchoFamily>;

} // namespace API
