#pragma once

// The ICMP echo (ping) sessions a server runs for the IPv4 protocol of a port
// (the commands every echo family has: EchoCommands.h).

#include "common/IPv4Address.h"
#include "communication/commands/EchoCommands.h"

namespace Korbalux::Communication::ICMPv4 {

BURSTMILL_ECHO_SESSION_COMMANDS(SetTTL, SetTypeOfService);

// The family as the library and the simulator both take it.
struct EchoCommands : EchoSessionCommands {
    static constexpr const char* kArea = "ICMPv4";
    using Address = IPv4Address;
    // The type of service may change while the port runs.
    static constexpr bool kTrafficClassOnlyWhilePortStopped = false;
};

} // namespace Korbalux::Communication::ICMPv4
