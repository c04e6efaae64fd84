#pragma once

// One sample of the HTTP counters of one HTTP session, over one sampling
// interval or since counting began, as HTTPResultHistory's IntervalGet and
// CumulativeGet return them.
//
// Made, updated and owned by HTTPResultHistory only; it keeps nothing but the
// counter map it was last given, never talks to the server and is not reached
// by the history's Refresh or description. A map without "TimeSnapshotCreated"
// is kept with that counter at 0, so every sample has a time (TimestampGet).
// Getters, rates and their errors: api/http/HTTPResultCounters.h (an interval
// sample's rates use its interval). Threads: the API thread only.

#include "api/core/CounterResultData.h"
#include "api/core/Proxy.h"
#include "api/http/HTTPResultCounters.h"

namespace API {

class HTTPResultHistory;

class HTTPResultData : public CounterResultData<HTTPResultData, Korbalux::Communication::HTTP::SessionInfo::Counters,
                                                HTTPResultCounters>,
                       public proxy::Proxiable<HTTPResultData> {
public:
    static constexpr const char* kHistoryName = "HTTPResultHistory";
    // A sample without its own interval duration has none.
    static constexpr bool kIntervalFromHistory = false;

    HTTPResultData(HTTPResultHistory& history, const Korbalux::Communication::HTTP::SessionInfo::Counters& counters,
                   ResultDataType type);
    ~HTTPResultData() override;

    // Replaces the whole counter map (a creation time of 0 added where it has
    // none); the type stays. Sends nothing.
    void update(const Korbalux::Communication::HTTP::SessionInfo::Counters& counters);

    // The counter attributes, the totals as "Rx.ByteCount" and "Tx.ByteCount",
    // and "Average dataspeed".
    const AttributeTable& DescriptionAttributes() const override;
    // ns: the counter "TimeSnapshotRequested", when the server was asked for
    // this sample.
    long long TimeSnapshotRequested() const;

protected:
    bool CoversOneInterval() const override;
    const HTTPSessionInfo* SessionOf() const override;

private:
    friend class HTTPResultHistory;
    // ns: when the server took these counters, "TimeSnapshotCreated"; 0
    // where they lack it, as a sample keeps them.
    static long long CreatedAt(const Korbalux::Communication::HTTP::SessionInfo::Counters& counters);
};

} // namespace API
