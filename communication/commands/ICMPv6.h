#pragma once

// The ICMPv6 echo (ping) sessions a server runs for the IPv6 protocol of a
// port: Korbalux::Communication::ICMPv6, with the commands every echo family
// has (EchoCommands.h). The hop limit is set by SetHopLimit, the traffic class
// by SetTrafficClass, which the server refuses while the port runs.

#include "common/IPv6Address.h"
#include "communication/commands/EchoCommands.h"

namespace Korbalux::Communication::ICMPv6 {

struct EchoCommands : EchoSessionCommands<EchoCommands, "SetHopLimit", "SetTrafficClass", IPv6Address, true> {
    static constexpr const char* kArea = "ICMPv6";
};

} // namespace Korbalux::Communication::ICMPv6
