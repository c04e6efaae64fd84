#pragma once

// The TCP counters of one HTTP session's connection since counting began, as
// the server last reported them, as TCPSessionInfo.ResultGet returns them.
// Refresh, or Burstmill.ResultsRefresh with the other results of its server,
// fetches them anew.
//
// The cumulative TCP counters of one HTTP session's connection, as the server
// last reported them ("TCP.SessionInfo.GetCumulativeSnapshot", alone or
// batched with the other TCP snapshots of the server). Getters and their
// errors: api/tcp/TCPResultCounters.h; refresh behaviour and errors:
// api/core/CounterResultSnapshot.h. RefreshTimestampGet is the server time of
// the reply, TimestampGet the counter "TimeSnapshotCreated".
//
// Created by TCPSessionInfo::ResultGet (the constructor refreshes once and
// throws what that refresh throws); owned by the session information, whose
// server object every request names. Sends nothing when destroyed.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Proxy.h"
#include "api/tcp/TCPResultCounters.h"

namespace API {

class TCPSessionInfo;

class TCPResultSnapshot
    : public CounterResultSnapshot<TCPResultSnapshot, Korbalux::Communication::TCP::SessionInfo::Results::GetCounters,
                                   TCPResultCounters>,
      public proxy::Proxiable<TCPResultSnapshot> {
public:
    explicit TCPResultSnapshot(TCPSessionInfo& session);
    ~TCPResultSnapshot() override;

    // The 36 counter attributes, "Cumulative/Interval", and the receive and
    // transmit rates since the session's first result.
    const AttributeTable& DescriptionAttributes() const override;
    // Makes `counters` the stored counters; the refresh time stays. Sends
    // nothing.
    void update(Korbalux::Communication::TCP::SessionInfo::Counters counters);
};

} // namespace API
