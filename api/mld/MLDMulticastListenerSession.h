#pragma once

// What a port's MLD listener sessions share: the IPv6 multicast address
// (MulticastAddressGet) and the MLD version (1 or 2), their counters
// (SessionInfoGet) and their schedules. MLDProtocol's SessionV1Add and
// SessionV2Add make them.
//
// Mirrors a listener session on the server.
//
// Made only by MLDProtocol's SessionV1Add and SessionV2Add, which own it.
// Finalize removes the counter object ("MLD.SessionInfo.Destroy"), then the
// session ("MLD.DestroySession", awaited), then the schedules it owns
// ("Schedule.Destroy" each); schedules a script keeps itself are detached.
//
// Everything but VersionGet and GetMLDProtocol is the member session's of
// every multicast family (MulticastSessionCore.h): MulticastAddressGet (the
// address in its full text form), SessionInfoGet (the counters, made on the
// first call), SessionInfoDestroy, and the schedule operations of
// SchedulableObject. Description attributes "MulticastAddress" and "Version"
// (object name "MLDMulticastListenerSession" for both versions).
//
// Threads: the interpreter's thread only.

#include "api/mld/MLDFamily.h"
#include "api/mld/MLDVersion.h"
#include "api/multicast/MulticastSessionCore.h"

namespace API {

extern template class MulticastSessionCore<MLDFamily>;

class MLDMulticastListenerSession : public MulticastSessionCore<MLDFamily> {
public:
    static constexpr const char* kObjectName = "MLDMulticastListenerSession";

    // Sends nothing: the protocol created the server's session (`id`).
    using MulticastSessionCore::MulticastSessionCore;

    // The version the session was made with; sends nothing.
    MLDVersion VersionGet() const;
    // The protocol object that made the session.
    MLDProtocol* GetMLDProtocol() const { return &ProtocolGet(); }
};

} // namespace API
