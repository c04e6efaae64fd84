/*
 * Passes a sample's counters and type on to the counter base class, and builds one attribute table
 * on the first description, which later calls on any sample return.
 */
#include "api/tcp/TCPResultData.h"

#include "api/tcp/TCPResultHistory.h"

namespace API {

TCPResultData::TCPResultData(TCPResultHistory& history,
                             const Korbalux::Communication::TCP::SessionInfo::Counters& counters, ResultDataType type)
    : CounterResultData(history, counters, type, "TCPResultData")
{
}

TCPResultData::~TCPResultData() = default;

const AttributeTable& TCPResultData::DescriptionAttributes() const
{
    static const AttributeTable table = CounterAttributes<TCPResultData>(AbstractObject::DescriptionAttributes(), {});
    return table;
}

} // namespace API
