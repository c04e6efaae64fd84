#pragma once

// The counters of one echo session, for one family (see EchoFamily.h): echo
// requests and replies sent and received, and the server's time of the
// snapshot. The getters read the last snapshot and send nothing; it is
// fetched when the object is made, on every Refresh (also the one
// DescriptionGet runs), and in bulk by the batched refresh
// ("<area>.SessionInfo.GetCumulativeSnapshot/Batch").
//
// A server without the snapshot command is read through "<area>.GetStats"
// (counters without a time stamp; logged at INFO); the time stamp then keeps
// its last value.
//
// Made only by the session's SessionInfoGet, which owns it; it has no server
// object of its own. The family's class derives from it and names the object
// (Family::Info::kObjectName).
//
// Threads: the interpreter's thread only.

#include "api/core/RefreshableResult.h"
#include "api/icmp/EchoFamily.h"

namespace API {

template <typename Family>
class EchoSessionInfoCore : public AbstractRefreshableResult,
                            private RefreshableResultImpl<typename Family::Info, typename Family::Wire::GetSnapshot> {
public:
    using Record = typename Family::Wire::Result;

    // Fetches the first snapshot; its error propagates and nothing is made.
    explicit EchoSessionInfoCore(typename Family::Session& session);
    ~EchoSessionInfoCore() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "TxEchoRequests", "TxEchoReplies",
    // "RxEchoRequests", "RxEchoReplies".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;
    // Replaces the snapshot once a reply was decoded completely; any failure
    // keeps the old one.
    void RefreshImpl() override;

    // The echo requests the session sent, as of the last refresh; sends
    // nothing.
    long long TxEchoRequestsGet() const;
    // The echo replies the session sent, as of the last refresh; sends
    // nothing.
    long long TxEchoRepliesGet() const;
    // The echo requests the session received, as of the last refresh; sends
    // nothing.
    long long RxEchoRequestsGet() const;
    // The echo replies the session received, as of the last refresh; sends
    // nothing.
    long long RxEchoRepliesGet() const;
    // The server's time of the last snapshot, in nanoseconds since the epoch;
    // 0 until a snapshot carried one. Sends nothing.
    long long RefreshTimestampGet() const;

    using typename RefreshableResultImpl<typename Family::Info, typename Family::Wire::GetSnapshot>::BatchType;
    // The batched refresh's hands (RefreshableResultImpl): this session's id
    // into the request (append to batch), and one record of the reply
    // (accept result).
    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Record& record);

private:
    typename Family::Session& fSession;
    Record fRecord{};
};

} // namespace API
