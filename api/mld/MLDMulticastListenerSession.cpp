#include "api/mld/MLDMulticastListenerSession.h"

#include "api/core/InvalidEnumException.h"

namespace API {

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
    throw InvalidEnumException<Version>(version);
}

} // namespace API
