#pragma once

// The IGMP protocol of a port's IPv4 configuration, as
// IPv4Configuration.ProtocolIgmpGet returns it: it makes, lists and destroys
// the port's group memberships (SessionV1Add, SessionV2Add, SessionV3Add,
// SessionGet, SessionDestroy) and gives the counters of all of them
// (ProtocolInfoGet).
//
// It mirrors an IGMP protocol object on the server ("IGMP.Create" when made,
// "IGMP.Destroy" without waiting when finalised) and holds at most one counter
// object of its own.
//
// Created only by IPv4Configuration::ProtocolIgmpGet and owned there. Owns its
// sessions (in creation order) and its counter object: destroying one, or this
// object, finalises them (sessions first, oldest first, then the counters,
// then "IGMP.Destroy").
//
// Everything but the session adders and SessionDestroy is the protocol
// object's of every multicast family (MulticastProtocolCore.h): SessionGet,
// ProtocolInfoGet, ProtocolInfoDestroy.
//
// Threads: the interpreter's thread only.

#include <string>

#include "api/core/Proxy.h"
#include "api/igmp/IGMPFamily.h"
#include "api/multicast/MulticastProtocolCore.h"

namespace API {

class IGMPv1MemberSession;
class IGMPv2MemberSession;
class IGMPv3MemberSession;

extern template class MulticastProtocolCore<IGMPFamily>;

class IGMPProtocol : public MulticastProtocolCore<IGMPFamily>, public proxy::Proxiable<IGMPProtocol> {
public:
    static constexpr MulticastProtocolRules kRules{
        .name = "IGMPProtocol", .destroyFirst = false, .destroyAwaited = false};

    // Sends "IGMP.Create" with the configuration's id and waits; its refusal
    // propagates and nothing is made.
    using MulticastProtocolCore::MulticastProtocolCore;

    // A new IGMPv1 membership of the group (a multicast address in
    // 224.0.0.0/4, in dotted-decimal text): sends "IGMP.CreateSession" and
    // waits. Every call makes a new session, also for a group and version
    // there is already. BadIPv4Address (ConfigError) naming the text when it
    // is no IPv4 address, nothing sent; a refusal of the server propagates
    // (BadIPv4Address naming a group that is no multicast address), nothing
    // made.
    IGMPv1MemberSession* SessionV1Add(const std::string& group);
    // A new IGMPv2 membership of the group (join, leave); otherwise as
    // SessionV1Add, the server's BadIPv4Address for a group that is no
    // multicast address included.
    IGMPv2MemberSession* SessionV2Add(const std::string& group);
    // A new IGMPv3 membership of the group (listen with a source filter);
    // otherwise as SessionV1Add, the server's BadIPv4Address for a group that
    // is no multicast address included.
    IGMPv3MemberSession* SessionV3Add(const std::string& group);
    // Finalises and deletes the session (which destroys it on the server); a
    // session of another protocol object is ignored.
    void SessionDestroy(IGMPv1MemberSession& session);
    void SessionDestroy(IGMPv2MemberSession& session);
    void SessionDestroy(IGMPv3MemberSession& session);

private:
    friend class MulticastProtocolCore<IGMPFamily>;
    // The session object of `version`'s class; sends nothing.
    static IGMPMemberSession* NewSession(IGMPProtocol& protocol, Korbalux::Communication::IGMP::Version version,
                                         const Korbalux::RPC::RemoteId& id, const Korbalux::IPv4Address& group);
};

} // namespace API
