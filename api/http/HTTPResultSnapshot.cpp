/*
 * Holds the cumulative HTTP counters of one session and describes them through the shared counter
 * code. It exposes two separate times, one read from the counters and one from the record around
 * them.
 */
#include "api/http/HTTPResultSnapshot.h"

#include <utility>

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
    // Built once and shared by all snapshots, so the rows hold getters rather than values.
    static const AttributeTable table = CounterAttributes<HTTPResultSnapshot>(
        AbstractRefreshableResult::DescriptionAttributes(), Shape::Snapshot,
        {
            {"Cumulative/Interval", [](const HTTPResultSnapshot&) { return ResultDataType::Cumulative; }},
            {"RefreshTimestamp", &HTTPResultSnapshot::RefreshTimestampGet},
        });
    return table;
}

// Read from the counter map, so it follows the map that update puts in place, whereas
// TimeSnapshotRequested reads the record's own time.
long long HTTPResultSnapshot::RefreshTimestampGet() const { return GetCounter(Counters(), Id::TimeSnapshotRequested); }

long long HTTPResultSnapshot::TimeSnapshotRequested() const { return RecordGet().refreshTimestamp; }

void HTTPResultSnapshot::update(Korbalux::Communication::HTTP::SessionInfo::Counters counters)
{
    ReplaceCounters(std::move(counters));
}

bool HTTPResultSnapshot::CoversOneInterval() const { return false; }

const HTTPSessionInfo* HTTPResultSnapshot::SessionOf() const { return &fSession; }

} // namespace API
