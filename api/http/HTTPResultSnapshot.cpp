#include "api/http/HTTPResultSnapshot.h"

#include "api/core/ResultDataType.h"
#include "api/http/HTTPSessionInfo.h"

namespace API {

HTTPResultSnapshot::HTTPResultSnapshot(HTTPSessionInfo& session)
    : CounterResultSnapshot(static_cast<AbstractObject&>(session), "HTTPResultSnapshot", session.getClient(),
                            session.getRemoteId(), nullptr),
      fSession(session)
{
}

HTTPResultSnapshot::~HTTPResultSnapshot() = default;

const AttributeTable& HTTPResultSnapshot::DescriptionAttributes() const
{
    static const AttributeTable table = CounterResultSnapshot::DescriptionAttributes().With<HTTPResultSnapshot>({
        {"Cumulative/Interval", [](const HTTPResultSnapshot&) { return ResultDataType::Cumulative; }},
        {"RefreshTimestamp", &HTTPResultSnapshot::RefreshTimestampGet},
    });
    return table;
}

long long HTTPResultSnapshot::RefreshTimestampGet() const { return GetCounter(Counters(), Id::TimeSnapshotRequested); }

bool HTTPResultSnapshot::CoversOneInterval() const { return false; }

const HTTPSessionInfo* HTTPResultSnapshot::SessionOf() const { return &fSession; }

} // namespace API
