#pragma once

// What a port's IGMP group memberships share: the group (MulticastAddressGet)
// and the IGMP version (1, 2 or 3), their counters (SessionInfoGet) and their
// schedules. IGMPProtocol's SessionV1Add, SessionV2Add and SessionV3Add make
// them.
//
// Mirrors a member session on the server.
//
// Made only by IGMPProtocol's SessionV1Add, SessionV2Add and SessionV3Add,
// which own it. Finalize removes the counter object ("IGMP.SessionInfo.Destroy"),
// then the session ("IGMP.DestroySession", awaited), then its schedules
// ("Schedule.Destroy" each).
//
// Everything but VersionGet and GetIGMPProtocol is the member session's of
// every multicast family (MulticastSessionCore.h): MulticastAddressGet (the
// group in dotted-decimal text), SessionInfoGet (the counters, made on the
// first call), SessionInfoDestroy, and the schedule operations of
// SchedulableObject. Description attributes "MulticastAddress" and "Version"
// (object name "IGMPMemberSession" for every version).
//
// Threads: the interpreter's thread only.

#include "api/igmp/IGMPFamily.h"
#include "api/igmp/IGMPVersion.h"
#include "api/multicast/MulticastSessionCore.h"

namespace API {

extern template class MulticastSessionCore<IGMPFamily>;

class IGMPMemberSession : public MulticastSessionCore<IGMPFamily> {
public:
    static constexpr const char* kObjectName = "IGMPMemberSession";

    // Sends nothing: the protocol created the server's session (`id`).
    using MulticastSessionCore::MulticastSessionCore;

    // The version the session was made with; sends nothing.
    IGMPVersion VersionGet() const;
    // The protocol object that made the session.
    IGMPProtocol* GetIGMPProtocol() const { return &ProtocolGet(); }
};

} // namespace API
