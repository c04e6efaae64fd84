#pragma once

// The transmit counters of one frame sampled over time, as
// Frame.ResultHistoryGet returns them: each refresh adds the server's new
// samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The server's cumulative and interval samples, merged into two local lists at
// every refresh, and the server's sampling interval and buffer length.
// Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// Created by Frame::ResultHistoryGet (the constructor refreshes once and throws
// what that refresh throws); owned by the frame, which outlives it.
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/FrameResultData.h"
#include "communication/commands/FrameResults.h"

namespace API {

class FrameResultHistory : public SampleListHistory<FrameResultHistory, FrameResultData,
                                                    Korbalux::Communication::Frame::Results, MergeLatestInPlace>,
                           public proxy::Proxiable<FrameResultHistory> {
public:
    // `owner`: a port stream's frame or a Roamling stream's.
    explicit FrameResultHistory(Owner& owner);
    ~FrameResultHistory() override;

    // The server answers -1 for a sampling value it does not know yet.
    static constexpr bool kMinusOneIsUnknown = true;
    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;
};

} // namespace API
