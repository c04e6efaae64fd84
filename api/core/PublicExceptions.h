#pragma once

#include "api/core/Exception.h"

// The error classes that scripts see and catch. Each class's public name and
// message key is its own name without namespace; the translation of server errors
// relies on that, since the servers send the same names.
//
// Note the tree: TCPConnectionResetByPeer and TCPConnectionAborted are DomainErrors
// but not InitializationErrors, unlike the other TCP connection errors, and
// TCPConnectionTimout is spelled like the server's error name.
namespace API {

BURSTMILL_PUBLIC_EXCEPTION(TechnicalError, Exception);
BURSTMILL_PUBLIC_EXCEPTION(DomainError, Exception);

BURSTMILL_PUBLIC_EXCEPTION(ConfigError, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(InitializationError, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(InProgressError, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(UnsupportedFeature, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(ResponseTimeout, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionResetByPeer, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionAborted, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(BurstmillServerUnreachable, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(HubsteadUnreachable, DomainError);
BURSTMILL_PUBLIC_EXCEPTION(BurstmillServerIncompatible, DomainError);

BURSTMILL_PUBLIC_EXCEPTION(PortNumberAlreadyUsed, ConfigError);

BURSTMILL_PUBLIC_EXCEPTION(AddressResolutionFailed, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(DHCPFailed, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(RouterRequired, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(RouterSolicitationFailed, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(TCPAlreadyConnected, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionRefused, InitializationError);
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionTimout, InitializationError);

} // namespace API
