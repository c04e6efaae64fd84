#include "api/http/HTTPResultHistory.h"

#include "api/core/CounterLookup.h"
#include "api/http/HTTPSessionInfo.h"
#include "common/Duration.h"

namespace API {

HTTPResultHistory::HTTPResultHistory(HTTPSessionInfo& session)
    : SampleListHistory(static_cast<AbstractObject&>(session), "HTTPResultHistory", session.getClient(),
                        session.getRemoteId()),
      fSession(session)
{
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
    return TryGetCounter(received, Korbalux::Communication::HTTP::SessionInfo::CounterId::TimeSnapshotCreated);
}

std::optional<long long> HTTPResultHistory::HeldTimestamp(const HTTPResultData& held)
{
    return TryGetCounter(held.Counters(), Korbalux::Communication::HTTP::SessionInfo::CounterId::TimeSnapshotCreated);
}

} // namespace API
