#pragma once

// The TCP view of one HTTP session on a traffic server, as
// HTTPSessionInfo.TcpSessionInfoGet returns it: the state of the session's
// connection, the congestion-avoidance algorithm and maximum segment size it
// sends with, and its TCP counters (ResultGet, ResultHistoryGet).
//
// Mirrors the server object that "TCP.SessionInfo.Create" makes for the HTTP
// session information; there is no destroy command: the server drops it with
// that session information.
//
// Made by HTTPSessionInfo::TcpSessionInfoGet and owned by it; Initialize
// fetches the snapshot. Errors: each request raises the server's error as the
// connection translates it, or the connection's own; nothing is kept then.
// Threads: the interpreter's thread only; no lock.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "api/tcp/TCPConnectionState.h"
#include "rpc/ClientObject.h"

namespace API {

class TCPResultSnapshot;
class TCPResultHistory;

class TCPSessionInfo : public AbstractObject,
                       public Korbalux::RPC::ClientObject<TCPSessionInfo>,
                       public proxy::Proxiable<TCPSessionInfo> {
public:
    // Sends "TCP.SessionInfo.Create" naming the session information it views
    // (`session`: its parent in the description tree, bound to the same
    // server) and waits; a failure propagates and nothing exists.
    explicit TCPSessionInfo(Owner& session);
    ~TCPSessionInfo() override;

    // Registers the attributes and fetches the result snapshot.
    bool Initialize() override;
    // "ConnectionState", "CongestionAvoidanceAlgorithm", "MaximumSegmentSize".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the history, then the snapshot; sends nothing.
    bool Finalize() override;

    // The connection's state, asked every time. A server value outside 1 to
    // 11 is logged as an error and reported as CLOSED.
    TCPConnectionState ConnectionStateGet() const;
    // Bytes; asked once, then kept.
    int MaximumSegmentSizeGet() const;
    // Asked until one answer was understood, then kept; an unknown name
    // raises ConfigError (InvalidCongestionAvoider) carrying it.
    TCPCongestionAvoidanceAlgorithm CongestionAvoidanceAlgorithmGet() const;
    // The cumulative TCP counters, made by Initialize; the same object on
    // every call (its Refresh asks the server again).
    TCPResultSnapshot* ResultGet();
    // The sampled TCP counters, made (and refreshed once) on the first call;
    // a failure keeps nothing and the next call tries again.
    TCPResultHistory* ResultHistoryGet();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
