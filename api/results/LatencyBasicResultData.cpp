/*
 * Hands a basic latency sample's history, counters and type to CounterResultData under the name
 * LatencyBasicResult; the class itself declares no state beyond that base.
 */
#include "api/results/LatencyBasicResultData.h"

#include "api/results/LatencyBasicResultHistory.h"

namespace API {

LatencyBasicResultData::LatencyBasicResultData(LatencyBasicResultHistory& history,
                                               const Korbalux::Communication::Latency::Basic::Counters& counters,
                                               ResultDataType type)
    : CounterResultData(history, counters, type, "LatencyBasicResult")
{
}

LatencyBasicResultData::~LatencyBasicResultData() = default;

} // namespace API
