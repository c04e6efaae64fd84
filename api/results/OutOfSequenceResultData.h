#pragma once

// One sample of an out-of-sequence analyser's counters, over one sampling
// interval or since counting began, as OutOfSequenceResultHistory's IntervalGet
// and CumulativeGet return them.
//
// Made, updated and owned by OutOfSequenceResultHistory only; see
// api/core/CounterResultData.h and api/results/OutOfSequenceCounters.h for what
// it answers and throws. Threads: the API thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/results/OutOfSequenceCounters.h"
#include "communication/ResultRecords.h"

namespace API {

class OutOfSequenceResultHistory;

class OutOfSequenceResultData
    : public CounterResultData<OutOfSequenceResultData, Korbalux::Communication::OutOfSequence::Counters,
                               ResultOutOfSequence>,
      public proxy::Proxiable<OutOfSequenceResultData> {
public:
    static constexpr const char* kHistoryName = "OutOfSequenceResultHistory";

    OutOfSequenceResultData(OutOfSequenceResultHistory& history,
                            const Korbalux::Communication::OutOfSequence::Counters& counters, ResultDataType type);
    ~OutOfSequenceResultData() override;
};

} // namespace API
