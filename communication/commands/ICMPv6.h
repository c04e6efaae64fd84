#pragma once

// The ICMPv6 echo (ping) sessions a server runs for the IPv6 protocol of a
// port (the commands every echo family has: EchoCommands.h).

#include "common/IPv6Address.h"
#include "communication/commands/EchoCommands.h"

namespace Korbalux::Communication::ICMPv6 {

BURSTMILL_ECHO_SESSION_COMMANDS(SetHopLimit, SetTrafficClass);

// The family as the library and the simulator both take it.
struct EchoCommands : EchoSessionCommands {
    static constexpr const char* kArea = "ICMPv6";
    using Address = IPv6Address;
    // The server refuses a new traffic class while the port runs.
    static constexpr bool kTrafficClassOnlyWhilePortStopped = true;
};

} // namespace Korbalux::Communication::ICMPv6
