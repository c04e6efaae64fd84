#pragma once

// An MLDv1 listener session of a port, as MLDProtocol.SessionV1Add makes it: it
// starts and stops listening to its address on request (ListeningStart,
// ListeningStop). The timed ones a script may make from it
// (MLDv1StartListening, MLDv1StopListening) stay on the server unstarted: the
// module has no call that starts them.
//
// ListeningStart and ListeningStop send "MLD.StartListening" and
// "MLD.StopListening"; the client keeps no listening state and checks none, so
// every call is sent and the server decides what it means.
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
