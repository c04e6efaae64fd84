#include "api/http/HTTPResultData.h"

#include "api/http/HTTPResultHistory.h"

namespace API {

HTTPResultData::HTTPResultData(HTTPResultHistory& history,
                               const Korbalux::Communication::HTTP::SessionInfo::Counters& counters,
                               ResultDataType type)
    : CounterResultData(history, counters, type, "HTTPResultData")
{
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
    return &static_cast<const HTTPResultHistory*>(ParentGet())->GetHTTPSessionInfo();
}

} // namespace API
