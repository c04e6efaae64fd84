/*
 * Instantiates the multicast session core for IGMP and translates the wire version a session was
 * made with into the published IGMPVersion.
 */
#include "api/igmp/IGMPMemberSession.h"

#include "api/core/InvalidEnumException.h"
#include "api/igmp/IGMPMemberSessionInfo.h"
#include "api/igmp/IGMPProtocol.h"
#include "api/multicast/MulticastSessionCoreImpl.h"

namespace API {

template class MulticastSessionCore<IGMPFamily>;

IGMPVersion IGMPMemberSession::VersionGet() const
{
    using Korbalux::Communication::IGMP::Version;
    const Version version = VersionSent();
    switch (version) {
    case Version::IGMPv1:
        return IGMPVersion::IGMPv1;
    case Version::IGMPv2:
        return IGMPVersion::IGMPv2;
    case Version::IGMPv3:
        return IGMPVersion::IGMPv3;
    }
    // Reached only by a value outside the three enumerators, since every case returns.
    throw InvalidEnumException<Version>(version);
}

} // namespace API
