#pragma once

// The counters of one basic latency analyser since counting began, as the
// server last reported them, as LatencyBasic.ResultGet returns them. Refresh,
// or Burstmill.ResultsRefresh with the other results of its server, fetches
// them anew.
//
// The cumulative counters of one basic latency analyser, as its server last
// reported them ("Latency.Basic.GetCounters", alone or batched with the other
// basic latency snapshots of the server). A record without the interval
// duration leaves IntervalDurationGet unavailable: the snapshot asks nothing
// else for it. Clear only forgets the local record: the analyser's
// ResultClear clears the server's counters. Behaviour and errors:
// api/core/CounterResultSnapshot.h and api/results/LatencyBasicResultCounters.h.
//
// Created by LatencyBasic::ResultGet (the constructor refreshes once and throws
// what that refresh throws); owned by the analyser, which outlives it.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/results/LatencyBasicResultCounters.h"
#include "communication/commands/LatencyResults.h"

namespace API {

class LatencyBasicResultSnapshot
    : public CounterResultSnapshot<LatencyBasicResultSnapshot,
                                   Korbalux::Communication::Latency::Basic::Results::GetCounters, ResultLatency>,
      public proxy::Proxiable<LatencyBasicResultSnapshot> {
public:
    // `owner`: a port's basic latency analyser or a Roamling's.
    explicit LatencyBasicResultSnapshot(Owner& owner);
    ~LatencyBasicResultSnapshot() override;
};

} // namespace API
