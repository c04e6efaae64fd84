#pragma once

// The receive counters of one basic trigger sampled over time, as
// TriggerBasic.ResultHistoryGet returns them: each refresh adds the server's
// new samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The sampled receive counters of one basic trigger: the server's cumulative
// and interval samples, merged into two local lists at every refresh
// ("Trigger.GetHistoryCounters", alone or batched with the other trigger
// histories of the server), and the server's sampling interval and buffer
// length. Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// Created by TriggerBasic::ResultHistoryGet (the constructor refreshes once and
// throws what that refresh throws); owned by the trigger, which outlives it.
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/TriggerBasicResultData.h"
#include "communication/commands/TriggerResults.h"

namespace API {

class TriggerBasicResultHistory
    : public SampleListHistory<TriggerBasicResultHistory, TriggerBasicResultData,
                               Korbalux::Communication::Trigger::Results, MergeLatestInPlace>,
      public proxy::Proxiable<TriggerBasicResultHistory> {
public:
    // `owner`: a port's basic trigger or a Roamling's.
    explicit TriggerBasicResultHistory(Owner& owner);
    ~TriggerBasicResultHistory() override;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;
};

} // namespace API
