/*
 * Makes and destroys listener sessions of both MLD versions. Each adder hands its wire version and
 * the group text to the shared core's AddSession, while NewSession, open to the core as a friend,
 * maps a version to the session class.
 */
#include "api/mld/MLDProtocol.h"

#include "api/core/InvalidEnumException.h"
#include "api/mld/MLDProtocolInfo.h"
#include "api/mld/MLDv1MulticastListenerSession.h"
#include "api/mld/MLDv2MulticastListenerSession.h"
#include "api/multicast/MulticastProtocolCoreImpl.h"

namespace API {

template class MulticastProtocolCore<MLDFamily>;

using Korbalux::Communication::MLD::Version;

MLDv1MulticastListenerSession* MLDProtocol::SessionV1Add(const std::string& group)
{
    // The downcast is unchecked at run time and relies on NewSession making this very class for
    // MLDv1, so the two must change together.
    return static_cast<MLDv1MulticastListenerSession*>(AddSession(Version::MLDv1, group));
}

MLDv2MulticastListenerSession* MLDProtocol::SessionV2Add(const std::string& group)
{
    return static_cast<MLDv2MulticastListenerSession*>(AddSession(Version::MLDv2, group));
}

void MLDProtocol::SessionDestroy(MLDv1MulticastListenerSession& session) { DestroySession(session); }

void MLDProtocol::SessionDestroy(MLDv2MulticastListenerSession& session) { DestroySession(session); }

MLDMulticastListenerSession* MLDProtocol::NewSession(MLDProtocol& protocol, Version version,
                                                     const Korbalux::RPC::RemoteId& id,
                                                     const Korbalux::IPv6Address& group)
{
    // The object comes from a plain new, so whoever receives the pointer has to take ownership.
    switch (version) {
    case Version::MLDv1:
        return new MLDv1MulticastListenerSession(protocol, id, group);
    case Version::MLDv2:
        return new MLDv2MulticastListenerSession(protocol, id, group);
    }
    throw InvalidEnumException<Version>(version);
}

} // namespace API
