#pragma once

// The counters of one ICMP echo session, as ICMPEchoSession.SessionInfoGet
// returns them: echo requests and replies sent and received as of the last
// Refresh (or Burstmill.ResultsRefresh), and the server's time of that
// snapshot.
//
// The getters read the last snapshot and send nothing; it is fetched when the
// object is made, on every Refresh (also the one DescriptionGet runs), and in
// bulk by the batched refresh
// ("ICMPv4.SessionInfo.GetCumulativeSnapshot/Batch").
//
// A server without the snapshot command is read through "ICMPv4.GetStats"
// (counters without a time stamp; logged at INFO); the time stamp then keeps
// its last value.
//
// Made only by ICMPEchoSession::SessionInfoGet, which owns it; it has no
// server object of its own.
//
// All of it is the session information's of every family
// (EchoSessionInfoCore.h): TxEchoRequestsGet, TxEchoRepliesGet,
// RxEchoRequestsGet, RxEchoRepliesGet, RefreshTimestampGet (nanoseconds since
// the epoch; 0 until a snapshot carried one). Description attributes:
// "TxEchoRequests", "TxEchoReplies", "RxEchoRequests", "RxEchoReplies".
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/icmp/EchoSessionInfoCore.h"
#include "api/icmp/ICMPEchoFamily.h"

namespace API {

extern template class EchoSessionInfoCore<ICMPEchoFamily>;

class ICMPEchoSessionInfo : public EchoSessionInfoCore<ICMPEchoFamily>, public proxy::Proxiable<ICMPEchoSessionInfo> {
public:
    static constexpr const char* kObjectName = "ICMPEchoSessionInfo";

    // Fetches the first snapshot; its error propagates and nothing is made.
    using EchoSessionInfoCore::EchoSessionInfoCore;
};

} // namespace API
