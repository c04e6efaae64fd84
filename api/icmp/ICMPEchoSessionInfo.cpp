#include "api/icmp/ICMPEchoSessionInfo.h"

#include <tuple>

#include "api/icmp/EchoSnapshotFetch.h"
#include "api/icmp/ICMPEchoSession.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::ICMPv4;

Wire::ICMPv4Result Fetch(const ICMPEchoSession& session, long long lastTimestamp)
{
    return Detail::FetchEchoSnapshot<Wire::SessionInfo::GetCumulativeSnapshot, Wire::GetStats, Wire::ICMPv4Result>(
        session.getClient(), session.getRemoteId(), lastTimestamp, "ICMPv4");
}

} // namespace

ICMPEchoSessionInfo::ICMPEchoSessionInfo(ICMPEchoSession& session)
    : AbstractRefreshableResult(session, "ICMPEchoSessionInfo", session.getClient()),
      fSession(session),
      fRecord(Fetch(session, 0))
{
}

ICMPEchoSessionInfo::~ICMPEchoSessionInfo() = default;

bool ICMPEchoSessionInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& ICMPEchoSessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ICMPEchoSessionInfo>({
        {"TxEchoRequests", &ICMPEchoSessionInfo::TxEchoRequestsGet},
        {"TxEchoReplies", &ICMPEchoSessionInfo::TxEchoRepliesGet},
        {"RxEchoRequests", &ICMPEchoSessionInfo::RxEchoRequestsGet},
        {"RxEchoReplies", &ICMPEchoSessionInfo::RxEchoRepliesGet},
    });
    return table;
}

bool ICMPEchoSessionInfo::Finalize() { return AbstractObject::Finalize(); }

void ICMPEchoSessionInfo::RefreshImpl() { AcceptResult(Fetch(fSession, RefreshTimestampGet())); }

void ICMPEchoSessionInfo::AppendToBatch(BatchType& batch) { batch.append(fSession.getRemoteId()); }

void ICMPEchoSessionInfo::AcceptResult(const Wire::ICMPv4Result& record) { fRecord = record; }

long long ICMPEchoSessionInfo::TxEchoRequestsGet() const
{
    return std::get<Detail::kTxEchoRequests>(std::get<1>(fRecord));
}

long long ICMPEchoSessionInfo::TxEchoRepliesGet() const
{
    return std::get<Detail::kTxEchoReplies>(std::get<1>(fRecord));
}

long long ICMPEchoSessionInfo::RxEchoRequestsGet() const
{
    return std::get<Detail::kRxEchoRequests>(std::get<1>(fRecord));
}

long long ICMPEchoSessionInfo::RxEchoRepliesGet() const
{
    return std::get<Detail::kRxEchoReplies>(std::get<1>(fRecord));
}

long long ICMPEchoSessionInfo::RefreshTimestampGet() const { return std::get<0>(fRecord); }

} // namespace API
