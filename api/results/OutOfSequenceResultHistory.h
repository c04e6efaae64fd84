#pragma once

// The counters of one out-of-sequence analyser sampled over time, as
// OutOfSequence.ResultHistoryGet returns them: each refresh adds the server's
// new samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The sampled counters of one out-of-sequence analyser: the server's cumulative
// and interval samples, merged into two local lists at every refresh
// ("OutOfSequence.GetHistoryCounters", alone or batched with the other
// out-of-sequence histories of the server), and the server's sampling interval
// and buffer length. Behaviour, caching and errors:
// api/core/SampleListHistory.h. Its object name and its attribute
// "Sampling.Duration" are the ones the servers' other clients know it by.
//
// Created by OutOfSequence::ResultHistoryGet (the constructor refreshes once and
// throws what that refresh throws); owned by the analyser, which outlives it.
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/OutOfSequenceResultData.h"
#include "communication/commands/OutOfSequenceResults.h"

namespace API {

class OutOfSequenceResultHistory
    : public SampleListHistory<OutOfSequenceResultHistory, OutOfSequenceResultData,
                               Korbalux::Communication::OutOfSequence::Results, MergeLatestInPlace>,
      public proxy::Proxiable<OutOfSequenceResultHistory> {
public:
    // `owner`: the port's out-of-sequence analyser.
    explicit OutOfSequenceResultHistory(Owner& owner);
    ~OutOfSequenceResultHistory() override;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;

    // Description attributes: "Refresh.Timestamp", "Sampling.Duration" and
    // "Sampling.BufferLength" (both may ask the server); no
    // "Sampling.IntervalDuration".
    const AttributeTable& DescriptionAttributes() const override;
};

} // namespace API
