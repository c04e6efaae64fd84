#pragma once

// An MLDv1 listener session of a port: starts and stops listening to its
// address on request ("MLD.StartListening", "MLD.StopListening"); the client
// keeps no listening state and checks none, so every call is sent and the
// server decides what it means. Its schedules are MLDv1StartListening and
// MLDv1StopListening.
//
// Made only by MLDProtocol::SessionV1Add, which owns it; everything else is
// MLDMulticastListenerSession's.
//
// Threads: the interpreter's thread only.

#include <typeinfo>

#include "api/core/Proxy.h"
#include "api/mld/MLDMulticastListenerSession.h"

namespace API {

class MLDv1MulticastListenerSession : public MLDMulticastListenerSession,
                                      public proxy::Proxiable<MLDv1MulticastListenerSession> {
public:
    // Sends nothing: the protocol created the server's session (`id`).
    MLDv1MulticastListenerSession(MLDProtocol& protocol, const Korbalux::RPC::RemoteId& id, Korbalux::IPv6Address group)
        : MLDMulticastListenerSession(protocol, id, Korbalux::Communication::MLD::Version::MLDv1, group)
    {
    }

    // Sends "MLD.StartListening" and waits; a refusal propagates.
    void ListeningStart() { SendJoin(); }
    // Sends "MLD.StopListening" and waits; a refusal propagates.
    void ListeningStop() { SendLeave(); }

    // A new MLDv1StartListening or MLDv1StopListening for this session, its
    // server object created; TechnicalError naming this class and `type` for
    // any other type.
    Schedule* createSchedule(const std::type_info& type) override;
};

} // namespace API
