/*
 * Presents the session's cumulative counters as attributes and lets a caller replace them without
 * a request. The type and the two rates are worked out for the description by functions that take
 * the snapshot as an argument, so one static table serves every snapshot.
 */
#include "api/tcp/TCPResultSnapshot.h"

#include <utility>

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
    static const AttributeTable table = CounterAttributes<TCPResultSnapshot>(
        AbstractRefreshableResult::DescriptionAttributes(),
        {
            {"Cumulative/Interval", [](const TCPResultSnapshot&) { return ResultDataType::Cumulative; }},
            {"Rx.ByteCount.Rate",
             [](const TCPResultSnapshot& self) {
                 // The counter getters go in as member pointers, time first and bytes second; the
                 // transmit rate below must keep the same order.
                 return RateOver(self, &T::RxTimestampLastGet, &T::RxByteCountTotalGet);
             }},
            {"Tx.ByteCount.Rate",
             [](const TCPResultSnapshot& self) {
                 return RateOver(self, &T::TxTimestampLastGet, &T::TxByteCountTotalGet);
             }},
        });
    return table;
}

void TCPResultSnapshot::update(Korbalux::Communication::TCP::SessionInfo::Counters counters)
{
    ReplaceCounters(std::move(counters));
}

} // namespace API
