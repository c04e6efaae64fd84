#pragma once

// The read-only view of the DHCPv6 client a server runs for one IPv6
// configuration: messages sent and received and when the last Solicit,
// Advertise, Request and Reply went or came, all cached and refreshed by
// Refresh() and DescriptionGet() (never in batches).
//
// Created only by DHCPv6Protocol::DHCPv6SessionInfoGet, which owns it; its
// server object goes with the port.
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation; a counter the last refresh did not carry raises
// PrivateExceptions::CounterUnavailable naming it.
//
// Threads: the API thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class DHCPv6Protocol;

class DHCPv6SessionInfo : public AbstractObject,
                          public Korbalux::RPC::ClientObject<DHCPv6SessionInfo>,
                          public proxy::Proxiable<DHCPv6SessionInfo> {
public:
    // Sends "DHCPv6.SessionInfo.CreateSessionInfo" for the protocol, then the
    // first "DHCPv6.SessionInfo.GetCurrentStats"; either's error propagates.
    explicit DHCPv6SessionInfo(DHCPv6Protocol& protocol);
    ~DHCPv6SessionInfo() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Refresh timestamp", "Rx", "Tx", "Solicit.Timestamp.Last", "Advertise.Timestamp.Last",
    // "Request.Timestamp.Last", "Reply.Timestamp.Last".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the cached counters; sends nothing.
    bool Finalize() override;
    // Fetches new counters; a failure leaves the old ones.
    void RefreshImpl() override;

    // From the cache; time stamps in nanoseconds since the epoch.
    long long RefreshTimestampGet() const;
    long long TxGet() const;
    long long RxGet() const;
    long long SolicitTimestampLastGet() const;
    long long AdvertiseTimestampLastGet() const;
    long long RequestTimestampLastGet() const;
    long long ReplyTimestampLastGet() const;

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
