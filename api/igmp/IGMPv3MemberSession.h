#pragma once

// An IGMPv3 membership of a port, as IGMPProtocol.SessionV3Add makes it: it
// listens to its group with a source filter, a filter mode and a list of
// sources (MulticastListen), on request or at a set time through its schedules.
//
// MulticastListen sends "IGMP.IPMulticastListen". The filter the server last
// accepted is kept here (Include and no sources at first); it is never read
// back from the server, and the listen schedules (IGMPIPMulticastListen) keep
// their own.
//
// Made only by IGMPProtocol::SessionV3Add, which owns it; everything else is
// IGMPMemberSession's. Description attributes add "SourceFilterMode" and
// "SourceList".
//
// Threads: the interpreter's thread only.

#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/Proxy.h"
#include "api/igmp/IGMPMemberSession.h"

namespace API {

class IGMPv3MemberSession : public IGMPMemberSession, public proxy::Proxiable<IGMPv3MemberSession> {
public:
    // Sends nothing: the protocol created the server's session (`id`).
    IGMPv3MemberSession(IGMPProtocol& protocol, const Korbalux::RPC::RemoteId& id, Korbalux::IPv4Address group)
        : IGMPMemberSession(protocol, id, Korbalux::Communication::IGMP::Version::IGMPv3, group)
    {
    }

    const AttributeTable& DescriptionAttributes() const override;

    // Sends "IGMP.IPMulticastListen" with the filter mode and the sources (in
    // dotted-decimal form, in order, repeats kept) and waits; an empty list is
    // valid. Once the server accepted, the filter and the texts as given are
    // kept. PrivateExceptions::ParseEnumException (ConfigError) for a filter
    // outside the enumeration, then BadIPv4Address (ConfigError) naming the
    // first source that is no IPv4 address, both before anything is sent; a
    // refusal propagates (the server's BadIPv4Address naming a source that is
    // a multicast address or 0.0.0.0).
    // In every failure the kept filter stays as it was.
    void MulticastListen(MulticastSourceFilter filter, const std::vector<std::string>& sources)
    {
        SendListen(filter, sources);
    }
    // The last accepted filter mode; Include at first. Sends nothing.
    MulticastSourceFilter SourceFilterModeGet() const { return ListenFilter(); }
    // The last accepted sources, as they were given; none at first. Sends nothing.
    std::vector<std::string> SourceListGet() const { return ListenSources(); }

    // A new IGMPIPMulticastListen for this session, its server object created;
    // TechnicalError naming this class and `type` for any other type.
    Schedule* createSchedule(const std::type_info& type) override;
};

} // namespace API
