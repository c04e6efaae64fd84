#pragma once

// The ICMPv6 family of the echo cores (EchoFamily.h): its wire commands
// (communication/commands/ICMPv6.h), the IPv6 configuration, and its
// published classes.

#include "api/icmp/EchoFamily.h"
#include "communication/commands/ICMPv6.h"

namespace API {

class IPv6Configuration;
class ICMPv6Protocol;
class ICMPv6EchoSession;
class ICMPv6EchoSessionInfo;
using ICMPv6EchoFamily = EchoFamily<Korbalux::Communication::ICMPv6::EchoCommands, IPv6Configuration, ICMPv6Protocol,
                                    ICMPv6EchoSession, ICMPv6EchoSessionInfo>;

} // namespace API
