// The MLD classes as checked handles. Declared before the IPv6 configuration
// (ipv6.i), which hands out the protocol object, so that its method is
// converted with these typemaps; the classes follow in mld.i, after the
// schedules they derive from.

%{
#include "api/mld/MLDMulticastListenerSession.h"
#include "api/mld/MLDMulticastListenerSessionInfo.h"
#include "api/mld/MLDProtocol.h"
#include "api/mld/MLDProtocolInfo.h"
#include "api/mld/MLDVersion.h"
#include "api/mld/MLDv1MulticastListenerSession.h"
#include "api/mld/MLDv1StartListening.h"
#include "api/mld/MLDv1StopListening.h"
#include "api/mld/MLDv2IPMulticastListen.h"
#include "api/mld/MLDv2MulticastListenerSession.h"
%}

%checked_handle(API::MLDMulticastListenerSessionInfo)
%checked_handle(API::MLDProtocolInfo)
%checked_handle(API::MLDMulticastListenerSession)
%checked_handle(API::MLDv1MulticastListenerSession)
%checked_handle(API::MLDv2MulticastListenerSession)
%checked_handle(API::MLDProtocol)

namespace API {
class MLDProtocol;
}
