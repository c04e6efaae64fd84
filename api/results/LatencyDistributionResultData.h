#pragma once

// One sample of a latency distribution analyser's results, over one sampling
// interval or since counting began, as LatencyDistributionResultHistory's
// IntervalGet and CumulativeGet return them: its counters and the frames
// counted in every bucket.
//
// Its counters are those of api/results/LatencyDistributionResultCounters.h
// (every missing counter throws CounterUnavailable, unlike the snapshot). Made,
// updated and owned by LatencyDistributionResultHistory only. Threads: the API
// thread only.

#include <vector>

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/results/LatencyDistributionResultCounters.h"
#include "communication/ResultRecords.h"

namespace API {

class LatencyDistributionResultHistory;

class LatencyDistributionResultData
    : public CounterResultData<LatencyDistributionResultData, Korbalux::Communication::Latency::Tracker::Counters,
                               ResultLatency>,
      public proxy::Proxiable<LatencyDistributionResultData> {
public:
    static constexpr const char* kHistoryName = "LatencyDistributionResultHistory";
    // A sample without its interval duration has none: nothing is asked.
    static constexpr bool kIntervalFromHistory = false;

    // The buckets are those the history's record pairs with `counters`.
    LatencyDistributionResultData(LatencyDistributionResultHistory& history,
                                  const Korbalux::Communication::Latency::Tracker::Counters& counters,
                                  ResultDataType type);
    ~LatencyDistributionResultData() override;

    // Replaces the counters and, from the record being merged, the buckets.
    void update(const Korbalux::Communication::Latency::Tracker::Counters& counters);

    // As the server sent them, lowest latency first; empty when the record
    // had no bucket list for this sample.
    std::vector<long long> PacketCountBucketsGet() const { return fBuckets; }

private:
    std::vector<long long> fBuckets;
};

} // namespace API
