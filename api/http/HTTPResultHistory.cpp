/*
 * Keeps the sampled HTTP counters of one session, leaving fetching and merging to
 * SampleListHistory. The base matches new samples against held ones through the two timestamp
 * hooks, which both read the creation time through HTTPResultData::CreatedAt.
 */
#include "api/http/HTTPResultHistory.h"

#include "api/http/HTTPSessionInfo.h"
#include "common/Duration.h"

namespace API {

HTTPResultHistory::HTTPResultHistory(HTTPSessionInfo& session)
    : SampleListHistory(static_cast<AbstractObject&>(session), "HTTPResultHistory", session.getClient(),
                        session.getRemoteId()),
      fSession(session)
{
    // Runs last, once the session reference is bound; an exception here means the history is never
    // constructed.
    RefreshImpl();
}

HTTPResultHistory::~HTTPResultHistory() = default;

const AttributeTable& HTTPResultHistory::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractRefreshableResult::DescriptionAttributes().With<HTTPResultHistory>({
        {"Refresh timestamp", &HTTPResultHistory::RefreshTimestampGet},
        {"Sampling interval duration",
         [](const HTTPResultHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
        {"Sampling buffer length", &HTTPResultHistory::SamplingBufferLengthGet},
    });
    return table;
}

HTTPSessionInfo& HTTPResultHistory::GetHTTPSessionInfo() const { return fSession; }

std::optional<long long> HTTPResultHistory::ReceivedTimestamp(const Sample& received)
{
    // Never empty, as CreatedAt turns a missing time into 0: two successive samples without a time
    // both give 0 and count as the same sample.
    return HTTPResultData::CreatedAt(received);
}

std::optional<long long> HTTPResultHistory::HeldTimestamp(const HTTPResultData& held)
{
    return HTTPResultData::CreatedAt(held.Counters());
}

} // namespace API
