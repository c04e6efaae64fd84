#pragma once

// The ICMP echo (ping) sessions a server runs for the IPv4 protocol of a port:
// Korbalux::Communication::ICMPv4, with the commands every echo family has
// (EchoCommands.h). The TTL is set by SetTTL, the type of service by
// SetTypeOfService, which the server takes also while the port runs.

#include "common/IPv4Address.h"
#include "communication/commands/EchoCommands.h"

namespace Korbalux::Communication::ICMPv4 {

struct EchoCommands : EchoSessionCommands<EchoCommands, "SetTTL", "SetTypeOfService", IPv4Address, false> {
    static constexpr const char* kArea = "ICMPv4";
};

} // namespace Korbalux::Communication::ICMPv4
