#pragma once

// The MLD family of the multicast-membership cores (MulticastFamily.h): its
// wire commands (communication/commands/MLD.h), the IPv6 configuration, and
// its published classes.

#include "api/core/PrivateExceptions.h"
#include "api/multicast/MulticastFamily.h"
#include "communication/commands/MLD.h"

namespace API {

class IPv6Configuration;
class MLDProtocol;
class MLDMulticastListenerSession;
class MLDMulticastListenerSessionInfo;
class MLDProtocolInfo;
using MLDFamily = MulticastFamily<Korbalux::Communication::MLD::Membership, IPv6Configuration, MLDProtocol,
                                  MLDMulticastListenerSession, MLDMulticastListenerSessionInfo, MLDProtocolInfo,
                                  PrivateExceptions::BadIPv6Address>;

} // namespace API
