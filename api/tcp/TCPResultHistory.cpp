/*
 * Supplies what the base class needs to merge the server's samples, and fetches the first ones on
 * construction. Both stamp hooks read the same counter, one from a received sample and one from
 * the map a held sample keeps, so the two times can be compared.
 */
#include "api/tcp/TCPResultHistory.h"

#include <cstddef>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/tcp/TCPSessionInfo.h"
#include "common/Duration.h"

namespace API {

namespace {

using Korbalux::Communication::TCP::SessionInfo::CounterId;

std::optional<std::string> UnstampedIn(const std::vector<TCPResultHistory::Sample>& samples, const char* kind)
{
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // The index counts from 0 and the search ends at the first gap: if the second and third
        // cumulative samples lack the counter, the text is "cumulative sample 1 without
        // TimeSnapshotCreated".
        if (!TryGetCounter(samples[n], CounterId::TimeSnapshotCreated)) {
            return std::string(kind) + " sample " + std::to_string(n) + " without TimeSnapshotCreated";
        }
    }
    return std::nullopt;
}

} // namespace

TCPResultHistory::TCPResultHistory(TCPSessionInfo& session)
    : SampleListHistory(static_cast<AbstractObject&>(session), "TCPResultHistory", session.getClient(),
                        session.getRemoteId()),
      fSession(session)
{
    // Runs in the body, when the base and fSession are already set. If it throws, construction
    // fails and no empty history is left behind.
    RefreshImpl();
}

TCPResultHistory::~TCPResultHistory() = default;

const AttributeTable& TCPResultHistory::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractRefreshableResult::DescriptionAttributes().With<TCPResultHistory>({
        {"Refresh timestamp", &TCPResultHistory::RefreshTimestampGet},
        {"Sampling interval duration",
         [](const TCPResultHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
        {"Sampling buffer length", &TCPResultHistory::SamplingBufferLengthGet},
    });
    return table;
}

TCPSessionInfo& TCPResultHistory::GetTCPSessionInfo() const { return fSession; }

std::optional<long long> TCPResultHistory::ReceivedTimestamp(const Sample& received)
{
    return TryGetCounter(received, CounterId::TimeSnapshotCreated);
}

std::optional<long long> TCPResultHistory::HeldTimestamp(const TCPResultData& held)
{
    return TryGetCounter(held.Counters(), CounterId::TimeSnapshotCreated);
}

// Without its time a sample cannot be placed, and a record merged in part
// would leave the lists out of step with the server's: refused whole.
std::optional<std::string> TCPResultHistory::RecordProblem(const Record& record)
{
    // A gap in the interval samples is reported only when the cumulative ones are all stamped.
    if (std::optional<std::string> problem = UnstampedIn(record.cumulative, "cumulative")) {
        return problem;
    }
    return UnstampedIn(record.interval, "interval");
}

} // namespace API
