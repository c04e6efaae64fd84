/*
 * Instantiates the shared session core for MLD and translates the wire version into the published
 * enum.
 */
#include "api/mld/MLDMulticastListenerSession.h"

#include "api/core/InvalidEnumException.h"
#include "api/mld/MLDMulticastListenerSessionInfo.h"
#include "api/mld/MLDProtocol.h"
#include "api/multicast/MulticastSessionCoreImpl.h"

namespace API {

// The header declares this instantiation extern, so its definition has to stay here.
template class MulticastSessionCore<MLDFamily>;

MLDVersion MLDMulticastListenerSession::VersionGet() const
{
    using Korbalux::Communication::MLD::Version;
    const Version version = VersionSent();
    switch (version) {
    case Version::MLDv1:
        return MLDVersion::MLDv1;
    case Version::MLDv2:
        return MLDVersion::MLDv2;
    }
    // Reached only by a value that matches neither enumerator.
    throw InvalidEnumException<Version>(version);
}

} // namespace API
