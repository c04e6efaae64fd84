#pragma once

// One sample of the TCP counters of one HTTP session's connection, over one
// sampling interval or since counting began, as TCPResultHistory's IntervalGet
// and CumulativeGet return them.
//
// Made, updated and owned by TCPResultHistory only; it keeps nothing but the
// counter map it was last given, never talks to the server and is not reached
// by the history's Refresh or description. Getters and their errors:
// api/tcp/TCPResultCounters.h; IntervalDurationGet reads the sample's own
// counter only. Threads: the API thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/tcp/TCPResultCounters.h"

namespace API {

class TCPResultHistory;

class TCPResultData
    : public CounterResultData<TCPResultData, Korbalux::Communication::TCP::SessionInfo::Counters, TCPResultCounters>,
      public proxy::Proxiable<TCPResultData> {
public:
    static constexpr const char* kHistoryName = "TCPResultHistory";
    // A sample without its own interval duration has none.
    static constexpr bool kIntervalFromHistory = false;

    TCPResultData(TCPResultHistory& history, const Korbalux::Communication::TCP::SessionInfo::Counters& counters,
                  ResultDataType type);
    ~TCPResultData() override;

    // The 36 counter attributes.
    const AttributeTable& DescriptionAttributes() const override;
};

} // namespace API
