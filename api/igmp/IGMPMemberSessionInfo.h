#pragma once

// The IGMP message counters of one group membership, as
// IGMPMemberSession.SessionInfoGet returns them, as of the last Refresh (or
// Burstmill.ResultsRefresh), with the server's time of that report.
//
// Mirrors a counter object on the server ("IGMP.SessionInfo.CreateMemberInfo"
// when made, a first "IGMP.SessionInfo.GetCumulativeSnapshot",
// "IGMP.SessionInfo.Destroy" awaited when finalised). The getters read the last
// snapshot and send nothing; Refresh (also the one DescriptionGet runs) and the
// batched refresh ("IGMP.SessionInfo.GetCumulativeSnapshot/Batch") take a new
// one.
//
// Made only by IGMPMemberSession::SessionInfoGet, which owns it. Counts are
// cumulative on the server, in messages.
//
// Errors: a counter the last snapshot lacks makes its getter throw
// std::runtime_error "Key not found in stats: <id>".
//
// Everything but the getters is the counter object's of every multicast
// family (MulticastCounters.h): RefreshTimestampGet (ns, the server's clock).
// Description attributes "Refresh timestamp" and the getters' names without
// "Get".
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/igmp/IGMPFamily.h"
#include "api/multicast/MulticastCounters.h"

namespace API {

class IGMPMemberSession;
class IGMPMemberSessionInfo;

extern template class MulticastCounters<IGMPMemberSessionInfo, IGMPMemberSession, IGMPFamily::Wire::SessionInfoCreate,
                                        IGMPFamily::Wire::SessionSnapshot, IGMPFamily::Wire::SessionInfoDestroy>;

class IGMPMemberSessionInfo
    : public MulticastCounters<IGMPMemberSessionInfo, IGMPMemberSession, IGMPFamily::Wire::SessionInfoCreate,
                               IGMPFamily::Wire::SessionSnapshot, IGMPFamily::Wire::SessionInfoDestroy>,
      public proxy::Proxiable<IGMPMemberSessionInfo> {
    using Id = Korbalux::Communication::IGMP::SessionInfo::CounterId;

public:
    static constexpr const char* kObjectName = "IGMPMemberSessionInfo";
    static constexpr MulticastCounterRow<Id> kCounters[] = {
        {"Rx", Id::Rx},
        {"RxQueries", Id::RxQueries},
        {"RxVersion1Reports", Id::RxVersion1Reports},
        {"RxVersion2Reports", Id::RxVersion2Reports},
        {"Tx", Id::Tx},
        {"TxVersion1Reports", Id::TxVersion1Reports},
        {"TxVersion2Reports", Id::TxVersion2Reports},
        {"TxVersion2Leaves", Id::TxVersion2Leaves},
        {"TxVersion3Reports", Id::TxVersion3Reports},
    };

    // Sends "IGMP.SessionInfo.CreateMemberInfo" and the first snapshot
    // request; a refusal propagates and nothing is left on the server.
    using MulticastCounters::MulticastCounters;

    // The IGMP messages the membership received, as of the last refresh; sends
    // nothing.
    long long RxGet() const { return Counter(Id::Rx); }
    // The IGMP queries of every version the membership received, as of the last
    // refresh; sends nothing.
    long long RxQueriesGet() const { return Counter(Id::RxQueries); }
    // The IGMPv1 reports the membership received, as of the last refresh; sends
    // nothing.
    long long RxVersion1ReportsGet() const { return Counter(Id::RxVersion1Reports); }
    // The IGMPv2 reports the membership received, as of the last refresh; sends
    // nothing.
    long long RxVersion2ReportsGet() const { return Counter(Id::RxVersion2Reports); }
    // The IGMP messages the membership sent, as of the last refresh; sends
    // nothing.
    long long TxGet() const { return Counter(Id::Tx); }
    // The IGMPv1 reports the membership sent, as of the last refresh; sends
    // nothing.
    long long TxVersion1ReportsGet() const { return Counter(Id::TxVersion1Reports); }
    // The IGMPv2 reports the membership sent, as of the last refresh; sends
    // nothing.
    long long TxVersion2ReportsGet() const { return Counter(Id::TxVersion2Reports); }
    // The IGMPv2 leaves the membership sent, as of the last refresh; sends
    // nothing.
    long long TxVersion2LeavesGet() const { return Counter(Id::TxVersion2Leaves); }
    // The IGMPv3 reports the membership sent, as of the last refresh; sends
    // nothing.
    long long TxVersion3ReportsGet() const { return Counter(Id::TxVersion3Reports); }
    // The member session the counters belong to; sends nothing.
    IGMPMemberSession* GetIGMPMemberSession() const { return &OwnerGet(); }
};

} // namespace API
