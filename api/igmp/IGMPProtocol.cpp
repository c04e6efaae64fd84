/*
 * Makes and destroys a port's IGMP memberships on top of the shared multicast protocol core. Each
 * adder hands its wire version to AddSession, and NewSession, open to the core as a friend, picks
 * the session class from such a version. The adders' downcasts rely on the two mappings agreeing.
 */
#include "api/igmp/IGMPProtocol.h"

#include "api/core/InvalidEnumException.h"
#include "api/igmp/IGMPProtocolInfo.h"
#include "api/igmp/IGMPv1MemberSession.h"
#include "api/igmp/IGMPv2MemberSession.h"
#include "api/igmp/IGMPv3MemberSession.h"
#include "api/multicast/MulticastProtocolCoreImpl.h"

namespace API {

template class MulticastProtocolCore<IGMPFamily>;

using Korbalux::Communication::IGMP::Version;

IGMPv1MemberSession* IGMPProtocol::SessionV1Add(const std::string& group)
{
    // The cast is unchecked: it holds because NewSession answers Version::IGMPv1 with an
    // IGMPv1MemberSession. Changing one side alone would make it undefined behaviour.
    return static_cast<IGMPv1MemberSession*>(AddSession(Version::IGMPv1, group));
}

IGMPv2MemberSession* IGMPProtocol::SessionV2Add(const std::string& group)
{
    return static_cast<IGMPv2MemberSession*>(AddSession(Version::IGMPv2, group));
}

IGMPv3MemberSession* IGMPProtocol::SessionV3Add(const std::string& group)
{
    return static_cast<IGMPv3MemberSession*>(AddSession(Version::IGMPv3, group));
}

void IGMPProtocol::SessionDestroy(IGMPv1MemberSession& session) { DestroySession(session); }

void IGMPProtocol::SessionDestroy(IGMPv2MemberSession& session) { DestroySession(session); }

void IGMPProtocol::SessionDestroy(IGMPv3MemberSession& session) { DestroySession(session); }

// Returns a bare pointer from new, so the caller must take ownership.
IGMPMemberSession* IGMPProtocol::NewSession(IGMPProtocol& protocol, Version version, const Korbalux::RPC::RemoteId& id,
                                            const Korbalux::IPv4Address& group)
{
    switch (version) {
    case Version::IGMPv1:
        return new IGMPv1MemberSession(protocol, id, group);
    case Version::IGMPv2:
        return new IGMPv2MemberSession(protocol, id, group);
    case Version::IGMPv3:
        return new IGMPv3MemberSession(protocol, id, group);
    }
    // An unknown version throws before any session object is allocated.
    throw InvalidEnumException<Version>(version);
}

} // namespace API
