#pragma once

// The IGMP family of the multicast-membership cores (MulticastFamily.h): its
// wire commands (communication/commands/IGMP.h), the IPv4 configuration, and
// its published classes.

#include "api/core/PrivateExceptions.h"
#include "api/multicast/MulticastFamily.h"
#include "communication/commands/IGMP.h"

namespace API {

class IPv4Configuration;
class IGMPProtocol;
class IGMPMemberSession;
class IGMPMemberSessionInfo;
class IGMPProtocolInfo;
using IGMPFamily =
    MulticastFamily<Korbalux::Communication::IGMP::Membership, IPv4Configuration, IGMPProtocol, IGMPMemberSession,
                    IGMPMemberSessionInfo, IGMPProtocolInfo, PrivateExceptions::BadIPv4Address>;

} // namespace API
