#pragma once

// What the echo cores (EchoProtocolCore, EchoSessionCore, EchoSessionInfoCore)
// take of a family: its wire commands, the traits the simulator serves them
// by too (communication/commands/ICMP.h, ICMPv6.h), its layer-3
// configuration, and its published classes. Each published class derives
// from its core, so the objects the cores make and hand out are of the
// family's own classes; the small differences in behaviour and wording
// between the families are constants of those classes.

#include "communication/commands/ICMP.h"
#include "communication/commands/ICMPv6.h"

namespace API {

template <typename WireCommands, typename Layer3, typename ProtocolClass, typename SessionClass, typename InfoClass>
struct EchoFamily {
    using Wire = WireCommands;
    using Configuration = Layer3;
    using Protocol = ProtocolClass;
    using Session = SessionClass;
    using Info = InfoClass;
};

class IPv4Configuration;
class ICMPProtocol;
class ICMPEchoSession;
class ICMPEchoSessionInfo;
using ICMPEchoFamily = EchoFamily<Korbalux::Communication::ICMPv4::EchoCommands, IPv4Configuration, ICMPProtocol,
                                  ICMPEchoSession, ICMPEchoSessionInfo>;

class IPv6Configuration;
class ICMPv6Protocol;
class ICMPv6EchoSession;
class ICMPv6EchoSessionInfo;
using ICMPv6EchoFamily = EchoFamily<Korbalux::Communication::ICMPv6::EchoCommands, IPv6Configuration, ICMPv6Protocol,
                                    ICMPv6EchoSession, ICMPv6EchoSessionInfo>;

} // namespace API
