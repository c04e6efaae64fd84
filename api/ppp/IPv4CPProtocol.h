#pragma once

// IPCP of a PPP link, as PPPProtocol.NcpIpcpAdd adds it: the IPv4 addresses of
// the link's two ends (IpAddressSet, IpAddressGet, IpAddressRemoteGet), as
// texts, which the server negotiates.
//
// Addresses are passed on and returned unchanged; the server alone accepts or
// refuses them. A returned text longer than any IPv4 address (15 bytes) is a
// malformed reply.
//
// Local address: the one set here until IPCP has negotiated ("0.0.0.0", also
// what IpAddressPeerProvided asks for, lets the peer choose), then the
// negotiated one. Remote address: the one the peer asked for in the last
// negotiation, "0.0.0.0" before any.
//
// No server object of its own: commands name the PPP object's id and go over
// its connection. Created and owned by a PPPProtocol (NcpIpcpAdd); several on
// one PPP object see the same values. Nothing is sent when one is created or
// destroyed.
//
// Threads: the API thread only; every call waits for its reply.

#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPNetworkControlCore.h"

namespace API {

class IPv4CPProtocol : public PPPNetworkControlCore<IPv4CPControl>, public proxy::Proxiable<IPv4CPProtocol> {
public:
    // Sends nothing. Description attributes: "IPAddress" and
    // "RemoteIPAddress", each asked of the server when a description is made.
    using PPPNetworkControlCore::PPPNetworkControlCore;

    // The local IPv4 address: the one set until IPCP has negotiated, then the negotiated one.
    std::string IpAddressGet() const { return LocalValue(); }
    // Sets the local IPv4 address IPCP proposes; "0.0.0.0" lets the peer choose.
    void IpAddressSet(const std::string& ipAddress);
    // The peer's IPv4 address from the last negotiation; "0.0.0.0" before any.
    std::string IpAddressRemoteGet() const { return RemoteValue(); }
    // Lets the peer choose the local IPv4 address in the next negotiation.
    void IpAddressPeerProvided();
    // The link is available: IPCP comes up with the session (at once when the
    // session is up). Close: it does not, and an established one goes down.
    using PPPNetworkControlCore::Close;
    using PPPNetworkControlCore::Open;
};

} // namespace API
