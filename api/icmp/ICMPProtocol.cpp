#include "api/icmp/ICMPProtocol.h"

#include "api/port/IPv4Configuration.h"

namespace API {

BurstmillServer* ICMPProtocol::ServerGet() const { return ConfigurationGet().ServerGet(); }

} // namespace API
