// The IGMP classes as checked handles. Declared before the IPv4 configuration
// (ipv4.i), which hands out the protocol object, so that its method is
// converted with these typemaps; the classes follow in igmp.i, after the
// schedules they derive from.

%{
#include "api/igmp/IGMPMemberSession.h"
#include "api/igmp/IGMPMemberSessionInfo.h"
#include "api/igmp/IGMPProtocol.h"
#include "api/igmp/IGMPProtocolInfo.h"
#include "api/igmp/IGMPVersion.h"
#include "api/igmp/IGMPv1MemberSession.h"
#include "api/igmp/IGMPv2MemberSession.h"
#include "api/igmp/IGMPv3MemberSession.h"
#include "api/multicast/MulticastSourceFilter.h"
%}

%checked_handle(API::IGMPMemberSessionInfo)
%checked_handle(API::IGMPProtocolInfo)
%checked_handle(API::IGMPMemberSession)
%checked_handle(API::IGMPv1MemberSession)
%checked_handle(API::IGMPv2MemberSession)
%checked_handle(API::IGMPv3MemberSession)
%checked_handle(API::IGMPProtocol)

namespace API {
class IGMPProtocol;
}
