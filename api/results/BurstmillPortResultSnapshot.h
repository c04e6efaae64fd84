#pragma once

// The receive counters of one port since counting began, unicast, broadcast and
// both together (RxUnicastGet, RxBroadcastGet, RxAllGet), as the server last
// reported them, as BurstmillPort.ResultGet returns them. Refresh, or
// Burstmill.ResultsRefresh with the other results of its server, fetches them
// anew.
//
// Fetched by "Port.GetCounters"; each of the three sets is a
// BurstmillPortResultRxData owned by the snapshot.
//
// Created by BurstmillPort::ResultGet, which keeps it for the port's life; the
// constructor fetches the counters once and throws what that fetch throws.
// Refreshed alone (Refresh, DescriptionGet) or in a batch with the snapshots
// of other ports of the same connection ("Port.GetCounters/Batch").
//
// The three counter sets are made once and only updated afterwards, by a
// refresh and by Clear alike, so pointers from RxUnicastGet/RxBroadcastGet/
// RxAllGet stay valid for the snapshot's life.
//
// When a record carries no interval duration, the combined set takes the
// port history's sampling interval (Owner::SampledHistoryGet, which
// creates the history when the port has none, and one more request).
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "api/results/BurstmillPortResultRxData.h"
#include "communication/commands/PortResults.h"

namespace API {

class BurstmillPortResultSnapshot
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<BurstmillPortResultSnapshot, Korbalux::Communication::Port::Results::GetCounters>,
      public proxy::Proxiable<BurstmillPortResultSnapshot> {
public:
    explicit BurstmillPortResultSnapshot(Owner& port);
    ~BurstmillPortResultSnapshot() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Timestamp" and "Refresh.Timestamp".
    const AttributeTable& DescriptionAttributes() const override;
    // Releases the counter sets (broadcast, unicast, all). Sends nothing.
    bool Finalize() override;
    // One "Port.GetCounters", awaited. The whole record is read before
    // anything changes; an error keeps the old counters.
    void RefreshImpl() override;

    // Forgets the counters locally: every counter of the three sets, and the
    // snapshot's own timestamps, read as unavailable (RefreshTimestampGet as 0)
    // until the next refresh. Sends nothing; the port's ResultClear resets the
    // server's counters.
    void Clear();

    // The counters of the unicast frames the port received, as of the last
    // refresh; sends nothing.
    BurstmillPortResultRxData* RxUnicastGet() const;
    // The counters of the broadcast frames the port received, as of the last
    // refresh; sends nothing.
    BurstmillPortResultRxData* RxBroadcastGet() const;
    // The counters of all frames the port received, as of the last refresh;
    // sends nothing.
    BurstmillPortResultRxData* RxAllGet() const;
    // The server's time of the counters, in nanoseconds, as those of the
    // unicast frames give it, as of the last refresh (CounterUnavailable when
    // they lack it); sends nothing.
    long long TimestampGet() const;
    // The interval the counters cover, in nanoseconds, as those of the
    // unicast frames give it, as of the last refresh (CounterUnavailable when
    // they lack it); sends nothing.
    long long IntervalDurationGet() const;
    // The server's time of the last record taken; 0 after Clear. Sends
    // nothing.
    long long RefreshTimestampGet() const;

private:
    friend class RefreshableResultImpl<BurstmillPortResultSnapshot,
                                       Korbalux::Communication::Port::Results::GetCounters>;

    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::Port::Result& record);

    Owner& fPort;
    Detail::PortCounterSets fSets;
    long long fRefreshTimestamp = 0;
};

} // namespace API
