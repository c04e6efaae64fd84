#pragma once

// The counters of one ICMP echo session: echo requests and replies sent and
// received, and the server's time of the snapshot. The getters read the last
// snapshot and send nothing; it is fetched when the object is made, on every
// Refresh (also the one DescriptionGet runs), and in bulk by the batched
// refresh ("ICMPv4.SessionInfo.GetCumulativeSnapshot/Batch").
//
// A server without the snapshot command is read through "ICMPv4.GetStats"
// (counters without a time stamp; logged at INFO); the time stamp then keeps
// its last value.
//
// Made only by ICMPEchoSession::SessionInfoGet, which owns it; it has no
// server object of its own.
//
// Threads: the interpreter's thread only.

#include <memory>

#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/commands/ICMP.h"

namespace API {

class ICMPEchoSession;

class ICMPEchoSessionInfo
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<ICMPEchoSessionInfo,
                                    Korbalux::Communication::ICMPv4::SessionInfo::GetCumulativeSnapshot>,
      public proxy::Proxiable<ICMPEchoSessionInfo> {
public:
    // Fetches the first snapshot; its error propagates and nothing is made.
    explicit ICMPEchoSessionInfo(ICMPEchoSession& session);
    ~ICMPEchoSessionInfo() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "TxEchoRequests", "TxEchoReplies", "RxEchoRequests", "RxEchoReplies".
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
    friend class RefreshableResultImpl<ICMPEchoSessionInfo,
                                       Korbalux::Communication::ICMPv4::SessionInfo::GetCumulativeSnapshot>;

    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::ICMPv4::ICMPv4Result& record);

    ICMPEchoSession& fSession;
    Korbalux::Communication::ICMPv4::ICMPv4Result fRecord{};
};

} // namespace API
