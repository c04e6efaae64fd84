/*
 * Keeps a sample's bucket list in step with its counters: the constructor and update both ask the
 * history for the list its current record pairs with the given map.
 */
#include "api/results/LatencyDistributionResultData.h"

#include "api/results/LatencyDistributionResultHistory.h"

namespace API {

LatencyDistributionResultData::LatencyDistributionResultData(
    LatencyDistributionResultHistory& history, const Korbalux::Communication::Latency::Tracker::Counters& counters,
    ResultDataType type)
    : CounterResultData(history, counters, type, "LatencyDistributionResult"), fBuckets(history.BucketsOf(counters))
{
}

LatencyDistributionResultData::~LatencyDistributionResultData() = default;

void LatencyDistributionResultData::update(const Korbalux::Communication::Latency::Tracker::Counters& counters)
{
    const auto* history = dynamic_cast<const LatencyDistributionResultHistory*>(ParentGet());
    // BucketsOf matches by address, so `counters` must be the record's own element, not a copy.
    fBuckets = history != nullptr ? history->BucketsOf(counters) : std::vector<long long>();
    CounterResultData::update(counters);
}

} // namespace API
