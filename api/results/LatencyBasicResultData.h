#pragma once

// One sample of a basic latency analyser's counters, over one sampling interval
// or since counting began, as LatencyBasicResultHistory's IntervalGet and
// CumulativeGet return them.
//
// Made, updated and owned by LatencyBasicResultHistory only; see
// api/core/CounterResultData.h and api/results/LatencyBasicResultCounters.h for
// what it answers and throws. Threads: the API thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/results/LatencyBasicResultCounters.h"
#include "communication/ResultRecords.h"

namespace API {

class LatencyBasicResultHistory;

class LatencyBasicResultData
    : public CounterResultData<LatencyBasicResultData, Korbalux::Communication::Latency::Basic::Counters,
                               ResultLatency>,
      public proxy::Proxiable<LatencyBasicResultData> {
public:
    static constexpr const char* kHistoryName = "LatencyBasicResultHistory";

    LatencyBasicResultData(LatencyBasicResultHistory& history,
                           const Korbalux::Communication::Latency::Basic::Counters& counters, ResultDataType type);
    ~LatencyBasicResultData() override;
};

} // namespace API
