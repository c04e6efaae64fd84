#pragma once

// What the DHCPv4 client of an IPv4 configuration exchanged, as
// DHCPv4Protocol.DHCPv4SessionInfoGet returns it: the messages sent and
// received and when the last Discover, Offer, Request and Ack went or came, as
// of the last Refresh; and the transaction id, lease time, addresses and
// options of the exchange, asked of the server on every call.
//
// The counts are cached and refreshed by Refresh() and DescriptionGet(), never
// in batches. The refresh and the counts are the DHCP session information
// core's (api/dhcp/DhcpSessionInfo.h).
//
// Created only by DHCPv4Protocol::DHCPv4SessionInfoGet, which owns it; it has a
// server object of its own that goes with the port (nothing here destroys it).
//
// Errors: server errors arrive as the API exceptions of the connection's
// translation; a counter the last refresh did not carry raises
// PrivateExceptions::CounterUnavailable naming it.
//
// Threads: the API thread only.

#include <map>
#include <string>

#include "api/core/Proxy.h"
#include "api/dhcp/DhcpSessionInfo.h"
#include "communication/commands/DHCPv4.h"

namespace API {

class DHCPv4Protocol;

class DHCPv4SessionInfo : public Detail::DhcpSessionInfo<DHCPv4SessionInfo, Korbalux::Communication::DHCPv4::Family>,
                          public proxy::Proxiable<DHCPv4SessionInfo> {
public:
    // Sends "DHCPv4.SessionInfo.CreateSessionInfo" for the protocol, then the
    // first "DHCPv4.SessionInfo.GetCurrentStats"; either's error propagates.
    explicit DHCPv4SessionInfo(DHCPv4Protocol& protocol);
    ~DHCPv4SessionInfo() override;

    // Description attributes: "Refresh timestamp", "Rx", "Tx", "SiAddr", "GiAddr", "DHCPServer", "LeaseTime",
    // "TransactionID", "Discover.Timestamp.Last", "Offer.Timestamp.Last", "Request.Timestamp.Last",
    // "Ack.Timestamp.Last".
    const AttributeTable& DescriptionAttributes() const override;

    // When the client last sent a DHCPDISCOVER, in nanoseconds since the
    // epoch of the server's clock, as of the last refresh; sends nothing.
    long long DiscoverTimestampLastGet() const;
    // When the client last received a DHCPOFFER, in nanoseconds since the
    // epoch of the server's clock, as of the last refresh; sends nothing.
    long long OfferTimestampLastGet() const;
    // When the client last sent a DHCPREQUEST, in nanoseconds since the epoch
    // of the server's clock, as of the last refresh; sends nothing.
    long long RequestTimestampLastGet() const;
    // When the client last received a DHCPACK, in nanoseconds since the epoch
    // of the server's clock, as of the last refresh; sends nothing.
    long long AckTimestampLastGet() const;

    // The getters below ask the server on every call. A negative lease time or
    // an address text longer than any IPv4 address is refused as a malformed
    // reply (TechnicalError).

    // The transaction id of the client's current exchange, asked of the server
    // on every call; it keeps its sign (an id with its top bit set is negative).
    long long TransactionIDGet() const;
    // How long the lease the client holds lasts, in nanoseconds, asked of the
    // server on every call; TechnicalError for a negative one.
    long long LeaseTimeGet() const;
    // The next server address (siaddr) of the DHCP server's answer, as its
    // text, asked of the server on every call.
    std::string SiAddrGet() const;
    // The relay agent address (giaddr) of the DHCP server's answer, as its
    // text, asked of the server on every call.
    std::string GiAddrGet() const;
    // The address of the DHCP server that gave the lease, as its text, asked
    // of the server on every call.
    std::string DHCPServerAddrGet() const;
    // The DHCP options received, by option number, ascending (an
    // Int64StringMap of the values as the server gives them), asked of the
    // server on every call.
    std::map<long long, std::string> DHCPOptionGet() const;
};

} // namespace API
