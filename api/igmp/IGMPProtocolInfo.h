#pragma once

// The IGMP message counters of a port's IGMP protocol (every group membership
// of the port and what reached the port), as IGMPProtocol.ProtocolInfoGet
// returns them, as of the last Refresh (or Burstmill.ResultsRefresh), with the
// server's time of that report.
//
// Mirrors a counter object on the server ("IGMP.ProtocolInfo.Create" when made,
// a first "IGMP.ProtocolInfo.GetCumulativeSnapshot",
// "IGMP.ProtocolInfo.Destroy" awaited when finalised). The getters read the
// last snapshot and send nothing; Refresh (also the one DescriptionGet runs)
// and the batched refresh ("IGMP.ProtocolInfo.GetCumulativeSnapshot/Batch")
// take a new one.
//
// Made only by IGMPProtocol::ProtocolInfoGet, which owns it. Counts are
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

class IGMPProtocol;
class IGMPProtocolInfo;

extern template class MulticastCounters<IGMPProtocolInfo, IGMPProtocol, IGMPFamily::Wire::ProtocolInfoCreate,
                                        IGMPFamily::Wire::ProtocolSnapshot, IGMPFamily::Wire::ProtocolInfoDestroy>;

class IGMPProtocolInfo
    : public MulticastCounters<IGMPProtocolInfo, IGMPProtocol, IGMPFamily::Wire::ProtocolInfoCreate,
                               IGMPFamily::Wire::ProtocolSnapshot, IGMPFamily::Wire::ProtocolInfoDestroy>,
      public proxy::Proxiable<IGMPProtocolInfo> {
    using Id = Korbalux::Communication::IGMP::ProtocolInfo::CounterId;

public:
    static constexpr const char* kObjectName = "IGMPProtocolInfo";
    static constexpr MulticastCounterRow<Id> kCounters[] = {
        {"Rx", Id::Rx},
        {"RxQueries", Id::RxQueries},
        {"RxReports", Id::RxReports},
        {"RxVersion1Queries", Id::RxVersion1Queries},
        {"RxVersion1Reports", Id::RxVersion1Reports},
        {"RxVersion2Queries", Id::RxVersion2Queries},
        {"RxVersion2Reports", Id::RxVersion2Reports},
        {"RxVersion2Leaves", Id::RxVersion2Leaves},
        {"RxVersion3Queries", Id::RxVersion3Queries},
        {"RxVersion3Reports", Id::RxVersion3Reports},
        {"Tx", Id::Tx},
        {"TxReports", Id::TxReports},
        {"TxVersion1Reports", Id::TxVersion1Reports},
        {"TxVersion2Reports", Id::TxVersion2Reports},
        {"TxVersion2Leaves", Id::TxVersion2Leaves},
        {"TxVersion3Reports", Id::TxVersion3Reports},
    };

    // Sends "IGMP.ProtocolInfo.Create" and the first snapshot request; a
    // refusal propagates and nothing is left on the server.
    using MulticastCounters::MulticastCounters;

    // The IGMP messages the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxGet() const { return Counter(Id::Rx); }
    // The IGMP queries of every version the port's IGMP protocol (all its
    // memberships) received, as of the last refresh; sends nothing.
    long long RxQueriesGet() const { return Counter(Id::RxQueries); }
    // The IGMP reports of every version the port's IGMP protocol (all its
    // memberships) received, as of the last refresh; sends nothing.
    long long RxReportsGet() const { return Counter(Id::RxReports); }
    // The IGMPv1 queries the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion1QueriesGet() const { return Counter(Id::RxVersion1Queries); }
    // The IGMPv1 reports the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion1ReportsGet() const { return Counter(Id::RxVersion1Reports); }
    // The IGMPv2 queries the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion2QueriesGet() const { return Counter(Id::RxVersion2Queries); }
    // The IGMPv2 reports the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion2ReportsGet() const { return Counter(Id::RxVersion2Reports); }
    // The IGMPv2 leaves the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion2LeavesGet() const { return Counter(Id::RxVersion2Leaves); }
    // The IGMPv3 queries the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion3QueriesGet() const { return Counter(Id::RxVersion3Queries); }
    // The IGMPv3 reports the port's IGMP protocol (all its memberships) received,
    // as of the last refresh; sends nothing.
    long long RxVersion3ReportsGet() const { return Counter(Id::RxVersion3Reports); }
    // The IGMP messages the port's IGMP protocol (all its memberships) sent, as of
    // the last refresh; sends nothing.
    long long TxGet() const { return Counter(Id::Tx); }
    // The IGMP reports of every version the port's IGMP protocol (all its
    // memberships) sent, as of the last refresh; sends nothing.
    long long TxReportsGet() const { return Counter(Id::TxReports); }
    // The IGMPv1 reports the port's IGMP protocol (all its memberships) sent, as
    // of the last refresh; sends nothing.
    long long TxVersion1ReportsGet() const { return Counter(Id::TxVersion1Reports); }
    // The IGMPv2 reports the port's IGMP protocol (all its memberships) sent, as
    // of the last refresh; sends nothing.
    long long TxVersion2ReportsGet() const { return Counter(Id::TxVersion2Reports); }
    // The IGMPv2 leaves the port's IGMP protocol (all its memberships) sent, as of
    // the last refresh; sends nothing.
    long long TxVersion2LeavesGet() const { return Counter(Id::TxVersion2Leaves); }
    // The IGMPv3 reports the port's IGMP protocol (all its memberships) sent, as
    // of the last refresh; sends nothing.
    long long TxVersion3ReportsGet() const { return Counter(Id::TxVersion3Reports); }
    // The protocol object the counters belong to; sends nothing.
    IGMPProtocol* GetIGMPProtocol() const { return &OwnerGet(); }
};

} // namespace API
