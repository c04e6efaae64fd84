#pragma once

// The MLD message counters of one listener session, as
// MLDMulticastListenerSession.SessionInfoGet returns them, as of the last
// Refresh (or Burstmill.ResultsRefresh), with the server's time of that report.
//
// Mirrors a counter object on the server ("MLD.SessionInfo.CreateSessionInfo"
// when made, a first "MLD.SessionInfo.GetCumulativeSnapshot",
// "MLD.SessionInfo.Destroy" awaited when finalised). The getters read the last
// snapshot and send nothing; Refresh (also the one DescriptionGet runs) and the
// batched refresh ("MLD.SessionInfo.GetCumulativeSnapshot/Batch") take a new
// one.
//
// Made only by MLDMulticastListenerSession::SessionInfoGet, which owns it.
// Counts are cumulative on the server, in messages.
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

class MLDMulticastListenerSession;
class MLDMulticastListenerSessionInfo;

extern template class MulticastCounters<MLDMulticastListenerSessionInfo, MLDMulticastListenerSession,
                                        MLDFamily::Wire::SessionInfoCreate, MLDFamily::Wire::SessionSnapshot,
                                        MLDFamily::Wire::SessionInfoDestroy>;

class MLDMulticastListenerSessionInfo
    : public MulticastCounters<MLDMulticastListenerSessionInfo, MLDMulticastListenerSession,
                               MLDFamily::Wire::SessionInfoCreate, MLDFamily::Wire::SessionSnapshot,
                               MLDFamily::Wire::SessionInfoDestroy>,
      public proxy::Proxiable<MLDMulticastListenerSessionInfo> {
    using Id = Korbalux::Communication::MLD::SessionInfo::CounterId;

public:
    static constexpr const char* kObjectName = "MLDMulticastListenerSessionInfo";
    static constexpr MulticastCounterRow<Id> kCounters[] = {
        {"Rx", Id::Rx},
        {"RxListenerQueries", Id::RxListenerQueries},
        {"RxVersion1ListenerReports", Id::RxVersion1ListenerReports},
        {"Tx", Id::Tx},
        {"TxVersion1ListenerReports", Id::TxVersion1ListenerReports},
        {"TxVersion1ListenerDones", Id::TxVersion1ListenerDones},
        {"TxVersion2ListenerReports", Id::TxVersion2ListenerReports},
    };

    // Sends "MLD.SessionInfo.CreateSessionInfo" and the first snapshot
    // request; a refusal propagates and nothing is left on the server.
    using MulticastCounters::MulticastCounters;

    // The MLD messages the listener session received, as of the last refresh;
    // sends nothing.
    long long RxGet() const { return Counter(Id::Rx); }
    // The MLD listener queries of every version the listener session received, as
    // of the last refresh; sends nothing.
    long long RxListenerQueriesGet() const { return Counter(Id::RxListenerQueries); }
    // The MLDv1 listener reports the listener session received, as of the last
    // refresh; sends nothing.
    long long RxVersion1ListenerReportsGet() const { return Counter(Id::RxVersion1ListenerReports); }
    // The MLD messages the listener session sent, as of the last refresh; sends
    // nothing.
    long long TxGet() const { return Counter(Id::Tx); }
    // The MLDv1 listener reports the listener session sent, as of the last
    // refresh; sends nothing.
    long long TxVersion1ListenerReportsGet() const { return Counter(Id::TxVersion1ListenerReports); }
    // The MLDv1 listener dones the listener session sent, as of the last refresh;
    // sends nothing.
    long long TxVersion1ListenerDonesGet() const { return Counter(Id::TxVersion1ListenerDones); }
    // The MLDv2 listener reports the listener session sent, as of the last
    // refresh; sends nothing.
    long long TxVersion2ListenerReportsGet() const { return Counter(Id::TxVersion2ListenerReports); }
    // The listener session the counters belong to; sends nothing.
    MLDMulticastListenerSession* GetMLDMulticastListenerSession() const { return &OwnerGet(); }
};

} // namespace API
