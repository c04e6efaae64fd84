#pragma once

// The transmit counters of one stream sampled over time, as
// Stream.ResultHistoryGet returns them: each refresh adds the server's new
// samples to the interval and cumulative lists a script reads (IntervalGet,
// CumulativeGet), oldest first.
//
// The server's cumulative and interval samples, merged into two local lists at
// every refresh, and the server's sampling interval and buffer length.
// Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// Created by Stream::ResultHistoryGet (the constructor refreshes once and throws
// what that refresh throws); owned by the stream, which outlives it.
// Threads: the API thread only.

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/StreamResultData.h"
#include "communication/commands/StreamResults.h"

namespace API {

class StreamResultHistory : public SampleListHistory<StreamResultHistory, StreamResultData,
                                                     Korbalux::Communication::Stream::Results, MergeLatestInPlace>,
                            public proxy::Proxiable<StreamResultHistory> {
public:
    // `owner`: a port's stream or a Roamling's.
    explicit StreamResultHistory(Owner& owner);
    ~StreamResultHistory() override;

    // The server answers -1 for a sampling value it does not know yet.
    static constexpr bool kMinusOneIsUnknown = true;
    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;
};

} // namespace API
