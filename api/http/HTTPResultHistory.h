#pragma once

// The HTTP counters of one HTTP session sampled over time, as the
// ResultHistoryGet of an HTTPClient, HTTPServer or HTTPSessionInfo returns
// them: each refresh adds the server's new samples to the interval and
// cumulative lists a script reads (IntervalGet, CumulativeGet), oldest first.
//
// Fetched by "HTTP.SessionInfo.GetCombinedSnapshotHistory", alone or batched
// with the other HTTP session histories of the server, with the server's
// sampling interval and buffer length. A sample is placed by its
// "TimeSnapshotCreated" counter (0 where the server left it out): one that
// repeats the newest held sample's time updates it in place, any other is
// appended. Behaviour, caching and errors: api/core/SampleListHistory.h.
//
// Made by HTTPSessionInfo::ResultHistoryGet (the constructor refreshes once
// and throws what that refresh throws); owned by the session information,
// whose server object every request names. Sends nothing when destroyed.
// Threads: the API thread only.

#include <optional>

#include "api/core/Proxy.h"
#include "api/core/SampleListHistory.h"
#include "api/http/HTTPResultData.h"
#include "communication/commands/HTTPSessionInfo.h"

namespace API {

class HTTPResultHistory
    : public SampleListHistory<HTTPResultHistory, HTTPResultData, Korbalux::Communication::HTTP::SessionInfo::Results,
                               MergeLatestInPlace>,
      public proxy::Proxiable<HTTPResultHistory> {
public:
    explicit HTTPResultHistory(HTTPSessionInfo& session);
    ~HTTPResultHistory() override;

    // "Refresh timestamp" (decimal nanoseconds), "Sampling interval
    // duration" and "Sampling buffer length" (both may ask the server).
    const AttributeTable& DescriptionAttributes() const override;

    // The session information it belongs to.
    HTTPSessionInfo& GetHTTPSessionInfo() const;

    // The cumulative samples are merged and cleared before the interval ones.
    static constexpr bool kCumulativeFirst = true;

    // Hooks of SampleListHistory: the stamp of a received and of a held
    // sample, its "TimeSnapshotCreated" (HTTPResultData::CreatedAt).
    static std::optional<long long> ReceivedTimestamp(const Sample& received);
    static std::optional<long long> HeldTimestamp(const HTTPResultData& held);

private:
    HTTPSessionInfo& fSession;
};

} // namespace API
