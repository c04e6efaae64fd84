#pragma once

// An MLDv2 listener session of a port, as MLDProtocol.SessionV2Add makes it: it
// listens to its address with a source filter, a filter mode and a list of
// sources (MulticastListen), on request. The timed listens a script may make
// from it (MLDv2IPMulticastListen) stay on the server unstarted: the module has
// no call that starts them.
//
// MulticastListen sends "MLD.IPv6MulticastListen". The filter the server last
// accepted is kept here (Include and no sources at first); it is never read
// back from the server, and the listen schedules keep their own.
//
// Made only by MLDProtocol::SessionV2Add, which owns it; everything else is
// MLDMulticastListenerSession's. Description attributes add "SourceFilterMode"
// and "SourceList".
//
// Threads: the interpreter's thread only.

#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/Proxy.h"
#include "api/mld/MLDMulticastListenerSession.h"

namespace API {

class MLDv2MulticastListenerSession : public MLDMulticastListenerSession,
                                      public proxy::Proxiable<MLDv2MulticastListenerSession> {
public:
    // Sends nothing: the protocol created the server's session (`id`).
    MLDv2MulticastListenerSession(MLDProtocol& protocol, const Korbalux::RPC::RemoteId& id, Korbalux::IPv6Address group)
        : MLDMulticastListenerSession(protocol, id, Korbalux::Communication::MLD::Version::MLDv2, group)
    {
    }

    const AttributeTable& DescriptionAttributes() const override;

    // Sends "MLD.IPv6MulticastListen" with the filter mode and the sources (in
    // their full text form, in order, repeats kept) and waits; an empty list is
    // valid. Once the server accepted, the filter and the texts as given are
    // kept. PrivateExceptions::ParseEnumException (ConfigError) for a filter
    // outside the enumeration, then BadIPv6Address (ConfigError) naming the
    // first source that is no IPv6 address, both before anything is sent; a
    // refusal propagates (the server's BadIPv6Address naming a source that is
    // a multicast address or ::).
    // In every failure the kept filter stays as it was.
    void MulticastListen(MulticastSourceFilter filter, const std::vector<std::string>& sources)
    {
        SendListen(filter, sources);
    }
    // The last accepted filter mode; Include at first. Sends nothing.
    MulticastSourceFilter SourceFilterModeGet() const { return ListenFilter(); }
    // The last accepted sources, as they were given; none at first. Sends nothing.
    std::vector<std::string> SourceListGet() const { return ListenSources(); }

    // A new MLDv2IPMulticastListen for this session, its server object created;
    // TechnicalError naming this class and `type` for any other type.
    Schedule* createSchedule(const std::type_info& type) override;
};

} // namespace API
