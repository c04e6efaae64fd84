#include "api/hubstead/LatencyDistributionMobile.h"
#include "api/results/LatencyDistributionResultSnapshot.h"

#include "api/rx/LatencyDistribution.h"

namespace API {

namespace {

using CounterId = Korbalux::Communication::Latency::Tracker::CounterId;
using Counters = Korbalux::Communication::Latency::Tracker::Counters;

long long CounterOrZero(const Counters& counters, CounterId id) { return TryGetCounter(counters, id).value_or(0); }

} // namespace

LatencyDistributionResultSnapshot::LatencyDistributionResultSnapshot(LatencyDistribution& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "LatencyDistributionResult", owner.getClient(),
                            owner.getRemoteId(), nullptr)
{
}

LatencyDistributionResultSnapshot::LatencyDistributionResultSnapshot(LatencyDistributionMobile& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "LatencyDistributionResult", owner.getClient(),
                            owner.getRemoteId(), nullptr)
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

std::vector<long long> LatencyDistributionResultSnapshot::PacketCountBucketsGet() const { return RecordGet().buckets; }

} // namespace API
