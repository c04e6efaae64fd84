#pragma once

// An IGMPv1 membership of a port, as IGMPProtocol.SessionV1Add makes it: it
// joins and leaves its group on request (Join, Leave), or at a set time through
// its schedules.
//
// Join and Leave send "IGMP.Join" and "IGMP.Leave"; the client keeps no joined
// state and checks none, so every call is sent and the server decides what it
// means. Its schedules are IGMPJoin and IGMPLeave.
//
// Made only by IGMPProtocol::SessionV1Add, which owns it; everything else is
// IGMPMemberSession's.
//
// Threads: the interpreter's thread only.

#include <typeinfo>

#include "api/core/Proxy.h"
#include "api/igmp/IGMPMemberSession.h"

namespace API {

class IGMPv1MemberSession : public IGMPMemberSession, public proxy::Proxiable<IGMPv1MemberSession> {
public:
    // Sends nothing: the protocol created the server's session (`id`).
    IGMPv1MemberSession(IGMPProtocol& protocol, const Korbalux::RPC::RemoteId& id, Korbalux::IPv4Address group)
        : IGMPMemberSession(protocol, id, Korbalux::Communication::IGMP::Version::IGMPv1, group)
    {
    }

    // Sends "IGMP.Join" and waits; a refusal propagates.
    void Join() { SendJoin(); }
    // Sends "IGMP.Leave" and waits; a refusal propagates.
    void Leave() { SendLeave(); }

    // A new IGMPJoin or IGMPLeave for this session, its server object created;
    // TechnicalError naming this class and `type` for any other type.
    Schedule* createSchedule(const std::type_info& type) override;
};

} // namespace API
