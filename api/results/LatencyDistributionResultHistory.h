#pragma once

// The results of one latency distribution analyser sampled over time, as
// LatencyDistribution.ResultHistoryGet returns them: each refresh adds the
// server's new samples to the interval and cumulative lists a script reads
// (IntervalGet, CumulativeGet), oldest first.
//
// The sampled results of one latency distribution analyser: the server's
// cumulative and interval samples, merged into two local lists at every
// refresh ("Latency.Tracker.GetHistoryCounters", alone or batched with the
// other latency distribution histories of the server), and the server's
// sampling interval and buffer length. Behaviour, caching and errors:
// api/core/SampleListHistory.h; each sample is compared with the last one of
// its list only, so one without its timestamp counter is appended and never
// holds later samples back.
//
// A record carries the bucket lists apart from the counter maps, list i
// belonging to map i; a record with fewer lists than maps is refused
// (TechnicalError naming the command) before anything is merged.
//
// Created by LatencyDistribution::ResultHistoryGet (the constructor refreshes
// once and throws what that refresh throws); owned by the analyser, which
// outlives it. Threads: the API thread only.

#include <vector>

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/LatencyDistributionResultData.h"
#include "communication/commands/LatencyResults.h"

namespace API {

class LatencyDistributionResultHistory
    : public SampleListHistory<LatencyDistributionResultHistory, LatencyDistributionResultData,
                               Korbalux::Communication::Latency::Tracker::Results, MergeLatestInPlace>,
      public proxy::Proxiable<LatencyDistributionResultHistory> {
    using Base = SampleListHistory<LatencyDistributionResultHistory, LatencyDistributionResultData,
                                   Korbalux::Communication::Latency::Tracker::Results, MergeLatestInPlace>;

public:
    // `owner`: a port's latency distribution or a Roamling's.
    explicit LatencyDistributionResultHistory(Owner& owner);
    ~LatencyDistributionResultHistory() override;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;

    void RefreshImpl() override;

    // Every cumulative (interval) sample but the last, which the server is
    // still filling; empty with one sample or none. Sends nothing.
    std::vector<LatencyDistributionResultData*> CumulativeCompletedGet() const;
    std::vector<LatencyDistributionResultData*> IntervalCompletedGet() const;

    // Merges one record, each sample with its own buckets; TechnicalError,
    // with nothing merged, when a pass has fewer bucket lists than samples.
    void AcceptResult(const Record& record);

    // The bucket list the record being merged pairs with `sample`, which must
    // be one of that record's own maps; empty outside a merge.
    std::vector<long long> BucketsOf(const Sample& sample) const;

private:
    // The analyser, whose id the refresh names.
    const Owner* fOwner;
    const Record* fMerging = nullptr;
};

} // namespace API
