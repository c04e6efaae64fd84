/*
 * Answers cumulative distribution results from the last record. Three counts are overridden to
 * tolerate a missing counter, while the inherited getters look theirs up with GetCounter.
 */
#include "api/results/LatencyDistributionResultSnapshot.h"

namespace API {

namespace {

using CounterId = Korbalux::Communication::Latency::Tracker::CounterId;
using Counters = Korbalux::Communication::Latency::Tracker::Counters;

// Only a missing counter is replaced: a stored 7 stays 7, no entry gives 0.
long long CounterOrZero(const Counters& counters, CounterId id) { return TryGetCounter(counters, id).value_or(0); }

} // namespace

LatencyDistributionResultSnapshot::LatencyDistributionResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "LatencyDistributionResult", IntervalSource::Record)
{
}

LatencyDistributionResultSnapshot::~LatencyDistributionResultSnapshot() = default;

long long LatencyDistributionResultSnapshot::PacketCountInvalidGet() const
{
    return CounterOrZero(Counters(), CounterId::PacketCountInvalid);
}

long long LatencyDistributionResultSnapshot::PacketCountBelowMinimumGet() const
{
    return CounterOrZero(Counters(), CounterId::PacketCountBelowMinimum);
}

long long LatencyDistributionResultSnapshot::PacketCountAboveMaximumGet() const
{
    return CounterOrZero(Counters(), CounterId::PacketCountAboveMaximum);
}

// Returned by value, so a later refresh does not alter a list the caller already holds.
std::vector<long long> LatencyDistributionResultSnapshot::PacketCountBucketsGet() const { return RecordGet().buckets; }

} // namespace API
