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

bool HTTPResultData::CoversOneInterval() const { return TypeGet() == ResultDataType::Interval; }

const HTTPSessionInfo* HTTPResultData::SessionOf() const
{
    return &static_cast<const HTTPResultHistory*>(ParentGet())->GetHTTPSessionInfo();
}

} // namespace API
