/*
 * Builds a history sample by handing its history, counters and type to the shared base, and
 * describes it with the counter attributes that snapshots use as well.
 */
#include "api/http/HTTPMultiResultData.h"

#include "api/http/HTTPMultiResultHistory.h"

namespace API {

HTTPMultiResultData::HTTPMultiResultData(HTTPMultiResultHistory& history,
                                         const Korbalux::Communication::HTTP::MultiClient::Counters& counters,
                                         ResultDataType type)
    : CounterResultData(history, counters, type, "HTTPMultiResultData")
{
}

HTTPMultiResultData::~HTTPMultiResultData() = default;

const AttributeTable& HTTPMultiResultData::DescriptionAttributes() const
{
    // Built on the first call, then shared by all samples.
    static const AttributeTable table =
        HTTPMultiCountersFromMap::CounterAttributes<HTTPMultiResultData>(AbstractObject::DescriptionAttributes(), {});
    return table;
}

} // namespace API
