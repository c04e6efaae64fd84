#pragma once

// The read-only view of the DHCPv4 client a server runs for one IPv4
// configuration: messages sent and received and when the last Discover,
// Offer, Request and Ack went or came (cached; refreshed by Refresh() and
// DescriptionGet(), never in batches), and the transaction id, lease time,
// addresses and options of the exchange (asked of the server on every call).
// The refresh and the counts are the DHCP session information core's
// (api/dhcp/DhcpSessionInfo.h).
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

    // From the cache, nanoseconds since the epoch.
    long long DiscoverTimestampLastGet() const;
    long long OfferTimestampLastGet() const;
    long long RequestTimestampLastGet() const;
    long long AckTimestampLastGet() const;

    // One request each, on every call. The transaction id keeps its sign (an
    // id with its top bit set is negative); the lease time is in nanoseconds;
    // the address texts and option values are the server's, unchanged. A
    // negative lease time or an address text longer than any IPv4 address is
    // refused as a malformed reply (TechnicalError).
    long long TransactionIDGet() const;
    long long LeaseTimeGet() const;
    std::string SiAddrGet() const;
    std::string GiAddrGet() const;
    std::string DHCPServerAddrGet() const;
    // By option number, ascending.
    // The DHCP options received, by option number (an Int64StringMap).
    std::map<long long, std::string> DHCPOptionGet() const;
};

} // namespace API
