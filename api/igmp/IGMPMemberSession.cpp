#include "api/igmp/IGMPMemberSession.h"

#include "api/core/InvalidEnumException.h"

namespace API {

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
    throw InvalidEnumException<Version>(version);
}

} // namespace API
