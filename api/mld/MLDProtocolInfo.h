#pragma once

// The MLD message counters of one MLD protocol object (every listener session
// of the port and what reached the port), as the server last reported them,
// and the server's time of that report. Mirrors a counter object on the server
// ("MLD.ProtocolInfo.Create" when made, a first
// "MLD.ProtocolInfo.GetCumulativeSnapshot", "MLD.ProtocolInfo.Destroy"
// awaited when finalised). The getters read the last snapshot and send
// nothing; Refresh (also the one DescriptionGet runs) and the batched refresh
// ("MLD.ProtocolInfo.GetCumulativeSnapshot/Batch") take a new one.
//
// Made only by MLDProtocol::ProtocolInfoGet, which owns it. Counts are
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
#include "api/mld/MLDFamily.h"
#include "api/multicast/MulticastCounters.h"

namespace API {

class MLDProtocol;
class MLDProtocolInfo;

extern template class MulticastCounters<MLDProtocolInfo, MLDProtocol, MLDFamily::Wire::ProtocolInfoCreate,
                                        MLDFamily::Wire::ProtocolSnapshot, MLDFamily::Wire::ProtocolInfoDestroy>;

class MLDProtocolInfo
    : public MulticastCounters<MLDProtocolInfo, MLDProtocol, MLDFamily::Wire::ProtocolInfoCreate,
                               MLDFamily::Wire::ProtocolSnapshot, MLDFamily::Wire::ProtocolInfoDestroy>,
      public proxy::Proxiable<MLDProtocolInfo> {
    using Id = Korbalux::Communication::MLD::ProtocolInfo::CounterId;

public:
    static constexpr const char* kObjectName = "MLDProtocolInfo";
    static constexpr MulticastCounterRow<Id> kCounters[] = {
        {"Rx", Id::Rx},
        {"RxListenerQueries", Id::RxListenerQueries},
        {"RxListenerReports", Id::RxListenerReports},
        {"RxVersion1ListenerQueries", Id::RxVersion1ListenerQueries},
        {"RxVersion1ListenerReports", Id::RxVersion1ListenerReports},
        {"RxVersion1ListenerDones", Id::RxVersion1ListenerDones},
        {"RxVersion2ListenerQueries", Id::RxVersion2ListenerQueries},
        {"RxVersion2ListenerReports", Id::RxVersion2ListenerReports},
        {"Tx", Id::Tx},
        {"TxListenerReports", Id::TxListenerReports},
        {"TxVersion1ListenerReports", Id::TxVersion1ListenerReports},
        {"TxVersion1ListenerDones", Id::TxVersion1ListenerDones},
        {"TxVersion2ListenerReports", Id::TxVersion2ListenerReports},
    };

    // Sends "MLD.ProtocolInfo.Create" and the first snapshot request; a
    // refusal propagates and nothing is left on the server.
    using MulticastCounters::MulticastCounters;

    // MLD messages received: all, listener queries and reports, and by
    // version queries, reports and (MLDv1) dones.
    long long RxGet() const { return Counter(Id::Rx); }
    long long RxListenerQueriesGet() const { return Counter(Id::RxListenerQueries); }
    long long RxListenerReportsGet() const { return Counter(Id::RxListenerReports); }
    long long RxVersion1ListenerQueriesGet() const { return Counter(Id::RxVersion1ListenerQueries); }
    long long RxVersion1ListenerReportsGet() const { return Counter(Id::RxVersion1ListenerReports); }
    long long RxVersion1ListenerDonesGet() const { return Counter(Id::RxVersion1ListenerDones); }
    long long RxVersion2ListenerQueriesGet() const { return Counter(Id::RxVersion2ListenerQueries); }
    long long RxVersion2ListenerReportsGet() const { return Counter(Id::RxVersion2ListenerReports); }
    // MLD messages sent: all, listener reports, and by version reports and
    // (MLDv1) dones.
    long long TxGet() const { return Counter(Id::Tx); }
    long long TxListenerReportsGet() const { return Counter(Id::TxListenerReports); }
    long long TxVersion1ListenerReportsGet() const { return Counter(Id::TxVersion1ListenerReports); }
    long long TxVersion1ListenerDonesGet() const { return Counter(Id::TxVersion1ListenerDones); }
    long long TxVersion2ListenerReportsGet() const { return Counter(Id::TxVersion2ListenerReports); }
    // The protocol object the counters belong to.
    MLDProtocol* GetMLDProtocol() const { return &OwnerGet(); }
};

} // namespace API
