#pragma once

// The MLD protocol of a port's IPv6 configuration, as
// IPv6Configuration.ProtocolMldGet returns it: it makes, lists and destroys the
// port's listener sessions (SessionV1Add, SessionV2Add, SessionGet,
// SessionDestroy) and gives the counters of all of them (ProtocolInfoGet).
//
// It mirrors an MLD protocol object on the server ("MLD.Create" when made) and
// holds at most one counter object of its own.
//
// Created only by IPv6Configuration::ProtocolMldGet and owned there. Owns its
// sessions (in creation order) and its counter object. Finalize sends
// "MLD.Destroy" and waits (its refusal propagates to the owner's deleter,
// which logs it, and the children then go with the object), then finalises
// the sessions (oldest first) and the counter object.
//
// Everything but the session adders and SessionDestroy is the protocol
// object's of every multicast family (MulticastProtocolCore.h): SessionGet,
// ProtocolInfoGet, ProtocolInfoDestroy.
//
// Threads: the interpreter's thread only.

#include <string>

#include "api/core/Proxy.h"
#include "api/mld/MLDFamily.h"
#include "api/multicast/MulticastProtocolCore.h"

namespace API {

class MLDv1MulticastListenerSession;
class MLDv2MulticastListenerSession;

extern template class MulticastProtocolCore<MLDFamily>;

class MLDProtocol : public MulticastProtocolCore<MLDFamily>, public proxy::Proxiable<MLDProtocol> {
public:
    static constexpr MulticastProtocolRules kRules{.name = "MLDProtocol", .destroyFirst = true, .destroyAwaited = true};

    // Sends "MLD.Create" with the configuration's id and waits; its refusal
    // propagates and nothing is made.
    using MulticastProtocolCore::MulticastProtocolCore;

    // A new MLDv1 listener session of the group (a multicast address in
    // ff00::/8 as IPv6 text, sent in its full form): sends "MLD.CreateSession"
    // and waits. Every call makes a new session, also for a group and version
    // there is already. BadIPv6Address (ConfigError) naming the text when it
    // is no IPv6 address, nothing sent; a refusal of the server propagates
    // (BadIPv6Address naming a group that is no multicast address), nothing
    // made.
    MLDv1MulticastListenerSession* SessionV1Add(const std::string& group);
    // A new MLDv2 listener session of the group (listen with a source filter);
    // otherwise as SessionV1Add, the server's BadIPv6Address for a group that
    // is no multicast address included.
    MLDv2MulticastListenerSession* SessionV2Add(const std::string& group);
    // Finalises and deletes the session (which destroys it on the server); a
    // session of another protocol object is ignored.
    void SessionDestroy(MLDv1MulticastListenerSession& session);
    void SessionDestroy(MLDv2MulticastListenerSession& session);

private:
    friend class MulticastProtocolCore<MLDFamily>;
    // The session object of `version`'s class; sends nothing.
    static MLDMulticastListenerSession* NewSession(MLDProtocol& protocol, Korbalux::Communication::MLD::Version version,
                                                   const Korbalux::RPC::RemoteId& id,
                                                   const Korbalux::IPv6Address& group);
};

} // namespace API
