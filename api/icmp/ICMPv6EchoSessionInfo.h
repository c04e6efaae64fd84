#pragma once

// The counters of one ICMPv6 echo session: echo requests and replies sent and
// received, and the server's time of the snapshot. The getters read the last
// snapshot and send nothing; it is fetched when the object is made, on every
// Refresh (also the one DescriptionGet runs), and in bulk by the batched
// refresh ("ICMPv6.SessionInfo.GetCumulativeSnapshot/Batch").
//
// A server without the snapshot command is read through "ICMPv6.GetStats"
// (counters without a time stamp; logged at INFO); the time stamp then keeps
// its last value.
//
// Made only by ICMPv6EchoSession::SessionInfoGet, which owns it; it has no
// server object of its own.
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/commands/ICMPv6.h"

namespace API {

class ICMPv6EchoSession;

class ICMPv6EchoSessionInfo
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<ICMPv6EchoSessionInfo,
                                    Korbalux::Communication::ICMPv6::SessionInfo::GetCumulativeSnapshot>,
      public proxy::Proxiable<ICMPv6EchoSessionInfo> {
public:
    // Fetches the first snapshot; its error propagates and nothing is made.
    explicit ICMPv6EchoSessionInfo(ICMPv6EchoSession& session);
    ~ICMPv6EchoSessionInfo() override;

    // Sends nothing.
    bool Initialize() override;
    // Described by its four counters: "TxEchoRequests", "TxEchoReplies",
    // "RxEchoRequests", "RxEchoReplies".
    const AttributeTable& DescriptionAttributes() const override;
    bool Finalize() override;
    // Replaces the snapshot once a reply was decoded completely; any failure
    // keeps the old one.
    void RefreshImpl() override;

    long long TxEchoRequestsGet() const;
    long long TxEchoRepliesGet() const;
    long long RxEchoRequestsGet() const;
    long long RxEchoRepliesGet() const;
    // Nanoseconds since the epoch; 0 until a snapshot carried one.
    long long RefreshTimestampGet() const;

private:
    friend class RefreshableResultImpl<ICMPv6EchoSessionInfo,
                                       Korbalux::Communication::ICMPv6::SessionInfo::GetCumulativeSnapshot>;

    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::ICMPv6::ICMPv6Result& record);

    ICMPv6EchoSession& fSession;
    Korbalux::Communication::ICMPv6::ICMPv6Result fRecord{};
};

} // namespace API
