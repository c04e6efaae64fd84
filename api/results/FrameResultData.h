#pragma once

// One sample of a frame's transmit counters, over one sampling interval or
// since counting began, as FrameResultHistory's IntervalGet and CumulativeGet
// return them.
//
// Made, updated and owned by FrameResultHistory only; see
// api/core/CounterResultData.h for what it answers and throws. Threads: the API
// thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "communication/ResultRecords.h"

namespace API {

class FrameResultHistory;

class FrameResultData : public CounterResultData<FrameResultData, Korbalux::Communication::Frame::Counters>,
                        public proxy::Proxiable<FrameResultData> {
public:
    static constexpr const char* kHistoryName = "FrameResultHistory";

    FrameResultData(FrameResultHistory& history, const Korbalux::Communication::Frame::Counters& counters,
                    ResultDataType type);
    ~FrameResultData() override;
};

} // namespace API
