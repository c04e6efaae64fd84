#pragma once

// What the DHCPv6 client of an IPv6 configuration exchanged, as
// DHCPv6Protocol.DHCPv6SessionInfoGet returns it: the messages sent and
// received and when the last Solicit, Advertise, Request and Reply went or
// came, as of the last Refresh.
//
// All cached and refreshed by Refresh() and DescriptionGet() (never in
// batches). The refresh and the counts are the DHCP session information core's
// (api/dhcp/DhcpSessionInfo.h).
//
// Created only by DHCPv6Protocol::DHCPv6SessionInfoGet, which owns it; its
// server object goes with the port.
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation; a counter the last refresh did not carry raises
// PrivateExceptions::CounterUnavailable naming it.
//
// Threads: the API thread only.

#include "api/core/Proxy.h"
#include "api/dhcp/DhcpSessionInfo.h"
#include "communication/commands/DHCPv6.h"

namespace API {

class DHCPv6Protocol;

class DHCPv6SessionInfo : public Detail::DhcpSessionInfo<DHCPv6SessionInfo, Korbalux::Communication::DHCPv6::Family>,
                          public proxy::Proxiable<DHCPv6SessionInfo> {
public:
    // Sends "DHCPv6.SessionInfo.CreateSessionInfo" for the protocol, then the
    // first "DHCPv6.SessionInfo.GetCurrentStats"; either's error propagates.
    explicit DHCPv6SessionInfo(DHCPv6Protocol& protocol);
    ~DHCPv6SessionInfo() override;

    // Description attributes: "Refresh timestamp", "Rx", "Tx", "Solicit.Timestamp.Last", "Advertise.Timestamp.Last",
    // "Request.Timestamp.Last", "Reply.Timestamp.Last".
    const AttributeTable& DescriptionAttributes() const override;

    // When the client last sent a Solicit, in nanoseconds since the epoch of
    // the server's clock, as of the last refresh; sends nothing.
    long long SolicitTimestampLastGet() const;
    // When the client last received an Advertise, in nanoseconds since the
    // epoch of the server's clock, as of the last refresh; sends nothing.
    long long AdvertiseTimestampLastGet() const;
    // When the client last sent a Request, in nanoseconds since the epoch of
    // the server's clock, as of the last refresh; sends nothing.
    long long RequestTimestampLastGet() const;
    // When the client last received a Reply, in nanoseconds since the epoch of
    // the server's clock, as of the last refresh; sends nothing.
    long long ReplyTimestampLastGet() const;
};

} // namespace API
