#pragma once

// The results of one latency distribution analyser since counting began, its
// counters and the frames counted in every bucket, as the server last reported
// them, as LatencyDistribution.ResultGet returns them. Refresh, or
// Burstmill.ResultsRefresh with the other results of its server, fetches them
// anew.
//
// The cumulative results of one latency distribution analyser
// (ResultLatencyDistribution, api/core/ResultInterfaces.h), as its server last
// reported them ("Latency.Tracker.GetCounters", alone or batched with
// the other latency distribution snapshots of the server): the counters of
// api/results/LatencyDistributionResultCounters.h and the packet count of
// every bucket. Behaviour and errors: api/core/CounterResultSnapshot.h.
//
// The invalid, below-minimum and above-maximum counts read 0 when the record
// lacks them (a server leaves them out while they are zero); every other
// counter getter throws CounterUnavailable then.
//
// Created by LatencyDistribution::ResultGet, a new one on every call (the
// constructor refreshes once and throws what that refresh throws); the
// analyser owns the newest only, so an earlier one is destroyed when a later
// one replaces it. Threads: the API thread only.

#include <vector>

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/results/LatencyDistributionResultCounters.h"
#include "communication/commands/LatencyResults.h"

namespace API {

class LatencyDistributionResultSnapshot
    : public CounterResultSnapshot<LatencyDistributionResultSnapshot,
                                   Korbalux::Communication::Latency::Tracker::Results::GetCounters,
                                   ResultLatencyDistribution>,
      public proxy::Proxiable<LatencyDistributionResultSnapshot> {
public:
    // `owner`: a port's latency distribution or a Roamling's.
    explicit LatencyDistributionResultSnapshot(Owner& owner);
    ~LatencyDistributionResultSnapshot() override;

    long long PacketCountInvalidGet() const override;
    long long PacketCountBelowMinimumGet() const override;
    long long PacketCountAboveMaximumGet() const override;
    // Exactly as the server sent them, lowest latency first; its length is not
    // checked against BucketCountGet().
    std::vector<long long> PacketCountBucketsGet() const override;
};

} // namespace API
