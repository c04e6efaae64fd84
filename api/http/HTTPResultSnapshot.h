#pragma once

// The HTTP counters of one HTTP session since counting began, as the server
// last reported them, as the ResultGet of an HTTPClient, HTTPServer or
// HTTPSessionInfo returns them. Refresh, or Burstmill.ResultsRefresh with the
// other results of its server, fetches them anew.
//
// Fetched by "HTTP.SessionInfo.GetCumulativeSnapshot", alone or batched with
// the other HTTP session snapshots of the server. Getters, rates and their
// errors: api/http/HTTPResultCounters.h; refresh behaviour and errors:
// api/core/CounterResultSnapshot.h. RefreshTimestampGet is the counter
// "TimeSnapshotRequested", when the server was last asked.
//
// Made by HTTPSessionInfo::Initialize (the constructor refreshes once and
// throws what that refresh throws); owned by the session information, whose
// server object every request names. Sends nothing when destroyed.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPResultCounters.h"

namespace API {

class HTTPResultSnapshot
    : public CounterResultSnapshot<HTTPResultSnapshot, Korbalux::Communication::HTTP::SessionInfo::Results::GetCounters,
                                   HTTPResultCounters>,
      public proxy::Proxiable<HTTPResultSnapshot> {
public:
    explicit HTTPResultSnapshot(HTTPSessionInfo& session);
    ~HTTPResultSnapshot() override;

    // The counter attributes (the totals as "Rx.ByteCount.Total" and
    // "Tx.ByteCount.Total"), "Cumulative/Interval" and "RefreshTimestamp".
    const AttributeTable& DescriptionAttributes() const override;
    // ns: the counter "TimeSnapshotRequested", when the server was last asked.
    long long RefreshTimestampGet() const;
    // ns: the server time the last record carried ahead of its counters.
    long long TimeSnapshotRequested() const;
    // Makes `counters` the stored counters; the record's time stays. Sends
    // nothing.
    void update(Korbalux::Communication::HTTP::SessionInfo::Counters counters);

protected:
    bool CoversOneInterval() const override;
    const HTTPSessionInfo* SessionOf() const override;

private:
    HTTPSessionInfo& fSession;
};

} // namespace API
