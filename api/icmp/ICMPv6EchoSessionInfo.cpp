#include "api/icmp/ICMPv6EchoSessionInfo.h"

#include <tuple>

#include "api/icmp/EchoSnapshotFetch.h"
#include "api/icmp/ICMPv6EchoSession.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::ICMPv6;

Wire::ICMPv6Result Fetch(const ICMPv6EchoSession& session, long long lastTimestamp)
{
    return Detail::FetchEchoSnapshot<Wire::SessionInfo::GetCumulativeSnapshot, Wire::GetStats, Wire::ICMPv6Result>(
        session.getClient(), session.getRemoteId(), lastTimestamp, "ICMPv6");
}

} // namespace

ICMPv6EchoSessionInfo::ICMPv6EchoSessionInfo(ICMPv6EchoSession& session)
    : AbstractRefreshableResult(session, "ICMPv6EchoSessionInfo", session.getClient()),
      fSession(session),
      fRecord(Fetch(session, 0))
{
}

ICMPv6EchoSessionInfo::~ICMPv6EchoSessionInfo() = default;

bool ICMPv6EchoSessionInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& ICMPv6EchoSessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ICMPv6EchoSessionInfo>({
        {"TxEchoRequests", &ICMPv6EchoSessionInfo::TxEchoRequestsGet},
        {"TxEchoReplies", &ICMPv6EchoSessionInfo::TxEchoRepliesGet},
        {"RxEchoRequests", &ICMPv6EchoSessionInfo::RxEchoRequestsGet},
        {"RxEchoReplies", &ICMPv6EchoSessionInfo::RxEchoRepliesGet},
    });
    return table;
}

bool ICMPv6EchoSessionInfo::Finalize() { return AbstractObject::Finalize(); }

void ICMPv6EchoSessionInfo::RefreshImpl() { AcceptResult(Fetch(fSession, RefreshTimestampGet())); }

void ICMPv6EchoSessionInfo::AppendToBatch(BatchType& batch) { batch.append(fSession.getRemoteId()); }

void ICMPv6EchoSessionInfo::AcceptResult(const Wire::ICMPv6Result& record) { fRecord = record; }

long long ICMPv6EchoSessionInfo::TxEchoRequestsGet() const
{
    return std::get<Detail::kTxEchoRequests>(std::get<1>(fRecord));
}

long long ICMPv6EchoSessionInfo::TxEchoRepliesGet() const
{
    return std::get<Detail::kTxEchoReplies>(std::get<1>(fRecord));
}

long long ICMPv6EchoSessionInfo::RxEchoRequestsGet() const
{
    return std::get<Detail::kRxEchoRequests>(std::get<1>(fRecord));
}

long long ICMPv6EchoSessionInfo::RxEchoRepliesGet() const
{
    return std::get<Detail::kRxEchoReplies>(std::get<1>(fRecord));
}

long long ICMPv6EchoSessionInfo::RefreshTimestampGet() const { return std::get<0>(fRecord); }

} // namespace API
