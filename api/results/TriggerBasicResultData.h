#pragma once

// One sample of a basic trigger's receive counters, over one sampling interval
// or since counting began, as TriggerBasicResultHistory's IntervalGet and
// CumulativeGet return them.
//
// Made, updated and owned by TriggerBasicResultHistory only; see
// api/core/CounterResultData.h for what it answers and throws. Threads: the API
// thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "communication/ResultRecords.h"

namespace API {

class TriggerBasicResultHistory;

class TriggerBasicResultData
    : public CounterResultData<TriggerBasicResultData, Korbalux::Communication::Trigger::Counters>,
      public proxy::Proxiable<TriggerBasicResultData> {
public:
    static constexpr const char* kHistoryName = "TriggerBasicResultHistory";

    TriggerBasicResultData(TriggerBasicResultHistory& history,
                           const Korbalux::Communication::Trigger::Counters& counters, ResultDataType type);
    ~TriggerBasicResultData() override;
};

} // namespace API
