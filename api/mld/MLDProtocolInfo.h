#pragma once

// The MLD message counters of a port's MLD protocol (every listener session of
// the port and what reached the port), as MLDProtocol.ProtocolInfoGet returns
// them, as of the last Refresh (or Burstmill.ResultsRefresh), with the server's
// time of that report.
//
// Mirrors a counter object on the server ("MLD.ProtocolInfo.Create" when made,
// a first "MLD.ProtocolInfo.GetCumulativeSnapshot", "MLD.ProtocolInfo.Destroy"
// awaited when finalised). The getters read the last snapshot and send nothing;
// Refresh (also the one DescriptionGet runs) and the batched refresh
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

    // The MLD messages the port's MLD protocol (all its listener sessions)
    // received, as of the last refresh; sends nothing.
    long long RxGet() const { return Counter(Id::Rx); }
    // The MLD listener queries of every version the port's MLD protocol (all its
    // listener sessions) received, as of the last refresh; sends nothing.
    long long RxListenerQueriesGet() const { return Counter(Id::RxListenerQueries); }
    // The MLD listener reports of every version the port's MLD protocol (all its
    // listener sessions) received, as of the last refresh; sends nothing.
    long long RxListenerReportsGet() const { return Counter(Id::RxListenerReports); }
    // The MLDv1 listener queries the port's MLD protocol (all its listener
    // sessions) received, as of the last refresh; sends nothing.
    long long RxVersion1ListenerQueriesGet() const { return Counter(Id::RxVersion1ListenerQueries); }
    // The MLDv1 listener reports the port's MLD protocol (all its listener
    // sessions) received, as of the last refresh; sends nothing.
    long long RxVersion1ListenerReportsGet() const { return Counter(Id::RxVersion1ListenerReports); }
    // The MLDv1 listener dones the port's MLD protocol (all its listener sessions)
    // received, as of the last refresh; sends nothing.
    long long RxVersion1ListenerDonesGet() const { return Counter(Id::RxVersion1ListenerDones); }
    // The MLDv2 listener queries the port's MLD protocol (all its listener
    // sessions) received, as of the last refresh; sends nothing.
    long long RxVersion2ListenerQueriesGet() const { return Counter(Id::RxVersion2ListenerQueries); }
    // The MLDv2 listener reports the port's MLD protocol (all its listener
    // sessions) received, as of the last refresh; sends nothing.
    long long RxVersion2ListenerReportsGet() const { return Counter(Id::RxVersion2ListenerReports); }
    // The MLD messages the port's MLD protocol (all its listener sessions) sent,
    // as of the last refresh; sends nothing.
    long long TxGet() const { return Counter(Id::Tx); }
    // The MLD listener reports of every version the port's MLD protocol (all its
    // listener sessions) sent, as of the last refresh; sends nothing.
    long long TxListenerReportsGet() const { return Counter(Id::TxListenerReports); }
    // The MLDv1 listener reports the port's MLD protocol (all its listener
    // sessions) sent, as of the last refresh; sends nothing.
    long long TxVersion1ListenerReportsGet() const { return Counter(Id::TxVersion1ListenerReports); }
    // The MLDv1 listener dones the port's MLD protocol (all its listener sessions)
    // sent, as of the last refresh; sends nothing.
    long long TxVersion1ListenerDonesGet() const { return Counter(Id::TxVersion1ListenerDones); }
    // The MLDv2 listener reports the port's MLD protocol (all its listener
    // sessions) sent, as of the last refresh; sends nothing.
    long long TxVersion2ListenerReportsGet() const { return Counter(Id::TxVersion2ListenerReports); }
    // The protocol object the counters belong to; sends nothing.
    MLDProtocol* GetMLDProtocol() const { return &OwnerGet(); }
};

} // namespace API
