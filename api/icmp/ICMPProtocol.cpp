/*
 * Instantiates the ICMPv4 echo layer and finds its server through the IPv4 configuration.
 */
#include "api/icmp/ICMPProtocol.h"

#include "api/icmp/EchoProtocolCoreImpl.h"
#include "api/icmp/ICMPEchoSession.h"
#include "api/port/IPv4Configuration.h"

namespace API {

template class EchoProtocolCore<ICMPEchoFamily>;

// Defined here because it needs the complete IPv4Configuration, which the header only
// forward-declares.
BurstmillServer* ICMPProtocol::ServerGet() const { return ConfigurationGet().ServerGet(); }

} // namespace API
