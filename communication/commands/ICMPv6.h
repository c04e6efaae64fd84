#pragma once

// The ICMPv6 echo (ping) sessions a server runs for the IPv6 protocol of a
// port: Korbalux::Communication::ICMPv6, with the commands every echo family
// has (EchoCommands.h). The hop limit is set by SetHopLimit, the traffic class
// by SetTrafficClass, which the server refuses while the port runs.

#include "common/IPv6Address.h"
#include "communication/commands/EchoCommands.h"

BURSTMILL_ECHO_FAMILY(ICMPv6, SetHopLimit, SetTrafficClass, IPv6Address, true)
