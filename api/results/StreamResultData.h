#pragma once

// One sample of a stream's transmit counters, over one sampling interval or
// since counting began, as StreamResultHistory's IntervalGet and CumulativeGet
// return them.
//
// Made, updated and owned by StreamResultHistory only; see
// api/core/CounterResultData.h for what it answers and throws. Threads: the API
// thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "communication/ResultRecords.h"

namespace API {

class StreamResultHistory;

class StreamResultData : public CounterResultData<StreamResultData, Korbalux::Communication::Stream::Counters>,
                         public proxy::Proxiable<StreamResultData> {
public:
    static constexpr const char* kHistoryName = "StreamResultHistory";

    StreamResultData(StreamResultHistory& history, const Korbalux::Communication::Stream::Counters& counters,
                     ResultDataType type);
    ~StreamResultData() override;
};

} // namespace API
