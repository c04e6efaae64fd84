#pragma once

// One sample of the counters of a multi-session HTTP client or server, over one
// sampling interval or since counting began, as HTTPMultiResultHistory's
// IntervalGet and CumulativeGet return them.
//
// Made and owned by HTTPMultiResultHistory only; it keeps the counter map it
// was made with, never talks to the server and is not reached by the history's
// Refresh or description. Getters, speeds, debug counters and their errors:
// api/http/HTTPMultiResultCounters.h. Threads: the API thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPMultiResultCounters.h"

namespace API {

class HTTPMultiResultHistory;

class HTTPMultiResultData
    : public CounterResultData<HTTPMultiResultData, Korbalux::Communication::HTTP::MultiClient::Counters,
                               HTTPMultiResultCounters>,
      public proxy::Proxiable<HTTPMultiResultData> {
public:
    static constexpr const char* kHistoryName = "HTTPMultiResultHistory";
    // A sample without its own interval duration has none.
    static constexpr bool kIntervalFromHistory = false;

    HTTPMultiResultData(HTTPMultiResultHistory& history,
                        const Korbalux::Communication::HTTP::MultiClient::Counters& counters, ResultDataType type);
    ~HTTPMultiResultData() override;

    // The eleven counter attributes.
    const AttributeTable& DescriptionAttributes() const override;
    // ns: the interval the counters cover ("SnapshotInterval").
    long long IntervalDurationGet() const { return HTTPMultiCountersFromMap::IntervalDurationGet(); }
};

} // namespace API
