#pragma once

// The sampled transmit counters of one stream: the server's cumulative and
// interval samples, merged into two local lists at every refresh, and the
// server's sampling interval and buffer length. Behaviour, caching and errors:
// api/core/SampleListHistory.h.
//
// Created by Stream::ResultHistoryGet (the constructor refreshes once and throws
// what that refresh throws); owned by the stream, which outlives it.
// Threads: the API thread only.

#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/results/StreamResultData.h"
#include "communication/commands/StreamResults.h"

namespace API {

class Stream;

namespace Detail {

struct StreamHistoryCommands {
    using GetHistory = Korbalux::Communication::Stream::GetHistoryCounters;
    using GetIntervalDuration = Korbalux::Communication::Stream::GetIntervalDuration;
    using SetIntervalDuration = Korbalux::Communication::Stream::SetIntervalDuration;
    using GetBufferLength = Korbalux::Communication::Stream::GetIntervalBufferLength;
    using SetBufferLength = Korbalux::Communication::Stream::SetIntervalBufferLength;
};

} // namespace Detail

class StreamResultHistory : public SampleListHistory<StreamResultHistory, StreamResultData,
                                                     Detail::StreamHistoryCommands, MergeLatestInPlace>,
                            public proxy::Proxiable<StreamResultHistory> {
public:
    explicit StreamResultHistory(Stream& owner);
    ~StreamResultHistory() override;
};

} // namespace API
