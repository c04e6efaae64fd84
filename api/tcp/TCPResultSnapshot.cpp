#include "api/tcp/TCPResultSnapshot.h"

#include "api/core/ResultDataType.h"
#include "api/tcp/TCPSessionInfo.h"

namespace API {

TCPResultSnapshot::TCPResultSnapshot(TCPSessionInfo& session)
    : CounterResultSnapshot(static_cast<AbstractObject&>(session), "TCPResultSnapshot", session.getClient(),
                            session.getRemoteId(), nullptr)
{
}

TCPResultSnapshot::~TCPResultSnapshot() = default;

const AttributeTable& TCPResultSnapshot::DescriptionAttributes() const
{
    using T = TCPCountersFromMap;
    static const AttributeTable table = CounterResultSnapshot::DescriptionAttributes().With<TCPResultSnapshot>({
        {"Cumulative/Interval", [](const TCPResultSnapshot&) { return ResultDataType::Cumulative; }},
        {"Rx.ByteCount.Rate",
         [](const TCPResultSnapshot& self) { return RateOver(self, &T::RxTimestampLastGet, &T::RxByteCountTotalGet); }},
        {"Tx.ByteCount.Rate",
         [](const TCPResultSnapshot& self) { return RateOver(self, &T::TxTimestampLastGet, &T::TxByteCountTotalGet); }},
    });
    return table;
}

} // namespace API
