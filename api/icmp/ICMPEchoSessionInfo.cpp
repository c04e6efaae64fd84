#include "api/icmp/ICMPEchoSessionInfo.h"

#include <tuple>

#include "api/icmp/ICMPEchoSession.h"
#include "common/Logger.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::ICMPv4;

// Positions in Wire::Snapshot.
enum Counter : std::size_t { RxEchoRequests, RxEchoReplies, TxEchoRequests, TxEchoReplies };

Wire::ICMPv4Result Fetch(const ICMPEchoSession& session, long long lastTimestamp)
{
    const Korbalux::RPC::Client& client = session.getClient();
    if (client.hasCommandImpl(Korbalux::Communication::GetTypeName<Wire::SessionInfo::GetCumulativeSnapshot>())) {
        return client.send<Wire::SessionInfo::GetCumulativeSnapshot>(session.getRemoteId());
    }
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::INFO)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::INFO);
        helper.ss() << "Using a pre 2.3.x call command to update the ICMPv4 session statistics.  "
                       "Please update your server.";
    }
    return {lastTimestamp, client.send<Wire::GetStats>(session.getRemoteId())};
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

long long ICMPEchoSessionInfo::TxEchoRequestsGet() const { return std::get<TxEchoRequests>(std::get<1>(fRecord)); }

long long ICMPEchoSessionInfo::TxEchoRepliesGet() const { return std::get<TxEchoReplies>(std::get<1>(fRecord)); }

long long ICMPEchoSessionInfo::RxEchoRequestsGet() const { return std::get<RxEchoRequests>(std::get<1>(fRecord)); }

long long ICMPEchoSessionInfo::RxEchoRepliesGet() const { return std::get<RxEchoReplies>(std::get<1>(fRecord)); }

long long ICMPEchoSessionInfo::RefreshTimestampGet() const { return std::get<0>(fRecord); }

} // namespace API
