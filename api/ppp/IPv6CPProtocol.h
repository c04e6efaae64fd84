#pragma once

// IPv6CP of a PPP link, as PPPProtocol.NcpIpv6cpAdd adds it: the interface
// identifiers of the link's two ends (InterfaceIdentifierGet,
// InterfaceIdentifierRemoteGet), as texts of eight hexadecimal pairs
// ("02:b5:00:ff:fe:00:00:01"), which the server negotiates.
//
// Local identifier: derived by the server from the port's MAC, after
// negotiation the one the peer accepted or imposed. Remote identifier: the one
// the peer asked for in the last negotiation, "00:00:00:00:00:00:00:00" before
// any.
//
// No server object of its own: commands name the PPP object's id and go over
// its connection. Created and owned by a PPPProtocol (NcpIpv6cpAdd); nothing is
// sent when one is created or destroyed.
//
// Threads: the API thread only; every call waits for its reply.

#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPNetworkControlCore.h"

namespace API {

class IPv6CPProtocol : public PPPNetworkControlCore<IPv6CPControl>, public proxy::Proxiable<IPv6CPProtocol> {
public:
    // Sends nothing. Description attributes: "InterfaceIdentifier" and
    // "InterfaceIdentifierRemote", each asked of the server when a description
    // is made.
    using PPPNetworkControlCore::PPPNetworkControlCore;

    // The local interface identifier: derived from the port's MAC address until IPv6CP has negotiated, then the
    // negotiated one.
    std::string InterfaceIdentifierGet() const { return LocalValue(); }
    // The peer's interface identifier from the last negotiation; "00:00:00:00:00:00:00:00" before any.
    std::string InterfaceIdentifierRemoteGet() const { return RemoteValue(); }
    // As IPv4CPProtocol::Open and Close, for IPv6CP.
    using PPPNetworkControlCore::Close;
    using PPPNetworkControlCore::Open;
};

} // namespace API
