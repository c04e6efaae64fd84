#pragma once

// The ICMP family of the echo cores (EchoFamily.h): its wire commands
// (communication/commands/ICMP.h), the IPv4 configuration, and its published
// classes.

#include "api/icmp/EchoFamily.h"
#include "communication/commands/ICMP.h"

namespace API {

class IPv4Configuration;
class ICMPProtocol;
class ICMPEchoSession;
class ICMPEchoSessionInfo;
using ICMPEchoFamily = EchoFamily<Korbalux::Communication::ICMPv4::EchoCommands, IPv4Configuration, ICMPProtocol,
                                  ICMPEchoSession, ICMPEchoSessionInfo>;

} // namespace API
