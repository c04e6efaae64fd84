/*
 * Builds samples whose counter map holds a creation time, so a history can place them in its
 * lists. Construction and update both pass the map through WithCreationTime, and CreatedAt falls
 * back to the same 0, so a received map and a stored one compare alike. The remaining methods tell
 * the shared counter code which kind of sample this is and which session it belongs to.
 */
#include "api/http/HTTPResultData.h"

#include "api/core/CounterLookup.h"
#include "api/http/HTTPResultHistory.h"

namespace API {

namespace {

using Korbalux::Communication::HTTP::SessionInfo::CounterId;
using SessionCounters = Korbalux::Communication::HTTP::SessionInfo::Counters;

// The counters with a creation time: a server may leave it out, and a sample
// without one could neither be told apart from the next one nor be found.
SessionCounters WithCreationTime(SessionCounters counters)
{
    // The map is a copy, so the caller's counters stay unchanged; a creation time already present
    // is left alone.
    if (!counters.contains(CounterId::TimeSnapshotCreated)) {
        counters[CounterId::TimeSnapshotCreated] = 0;
    }
    return counters;
}

} // namespace

HTTPResultData::HTTPResultData(HTTPResultHistory& history, const SessionCounters& counters, ResultDataType type)
    : CounterResultData(history, WithCreationTime(counters), type, "HTTPResultData")
{
}

void HTTPResultData::update(const SessionCounters& counters) { CounterResultData::update(WithCreationTime(counters)); }

long long HTTPResultData::CreatedAt(const SessionCounters& counters)
{
    return TryGetCounter(counters, CounterId::TimeSnapshotCreated).value_or(0);
}

HTTPResultData::~HTTPResultData() = default;

const AttributeTable& HTTPResultData::DescriptionAttributes() const
{
    static const AttributeTable table =
        CounterAttributes<HTTPResultData>(AbstractObject::DescriptionAttributes(), Shape::Sample, {});
    return table;
}

long long HTTPResultData::TimeSnapshotRequested() const
{
    return GetCounter(Counters(), Korbalux::Communication::HTTP::SessionInfo::CounterId::TimeSnapshotRequested);
}

bool HTTPResultData::CoversOneInterval() const { return TypeGet() == ResultDataType::Interval; }

const HTTPSessionInfo* HTTPResultData::SessionOf() const
{
    // The unchecked cast relies on the constructor, which accepts only an HTTPResultHistory as
    // parent.
    return &static_cast<const HTTPResultHistory*>(ParentGet())->GetHTTPSessionInfo();
}

} // namespace API
