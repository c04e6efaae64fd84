#pragma once

// The counters of one basic latency analyser sampled over time, as
// LatencyBasic.ResultHistoryGet returns them: each refresh adds the server's
// new samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The sampled counters of one basic latency analyser: the server's cumulative
// and interval samples, merged into two local lists at every refresh
// ("Latency.Basic.GetHistoryCounters", alone or batched with the other basic
// latency histories of the server), and the server's sampling interval and
// buffer length. Each received sample is compared with the newest held one
// only, so a held sample without a timestamp never stops a later merge.
// Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// Created by LatencyBasic::ResultHistoryGet (the constructor refreshes once and
// throws what that refresh throws); owned by the analyser, which outlives it.
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/LatencyBasicResultData.h"
#include "communication/commands/LatencyResults.h"

namespace API {

class LatencyBasicResultHistory
    : public SampleListHistory<LatencyBasicResultHistory, LatencyBasicResultData,
                               Korbalux::Communication::Latency::Basic::Results, MergeLatestInPlace>,
      public proxy::Proxiable<LatencyBasicResultHistory> {
public:
    // `owner`: a port's basic latency analyser or a Roamling's.
    explicit LatencyBasicResultHistory(Owner& owner);
    ~LatencyBasicResultHistory() override;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;
};

} // namespace API
