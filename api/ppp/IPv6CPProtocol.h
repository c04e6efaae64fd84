#pragma once

// IPv6CP of a PPP link: the interface identifiers of its two ends, as texts of
// eight hexadecimal pairs ("02:b5:00:ff:fe:00:00:01"), returned unchanged.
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

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/ppp/PPPNetworkControlProtocol.h"

namespace API {

class PPPProtocol;

class IPv6CPProtocol : public PPPNetworkControlProtocol, public proxy::Proxiable<IPv6CPProtocol> {
public:
    explicit IPv6CPProtocol(PPPProtocol& ppp);
    ~IPv6CPProtocol() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "InterfaceIdentifier" and
    // "InterfaceIdentifierRemote", each asked of the server when a description
    // is made.
    const AttributeTable& DescriptionAttributes() const override;
    bool Finalize() override;

    std::string InterfaceIdentifierGet() const;
    std::string InterfaceIdentifierRemoteGet() const;
    // As IPv4CPProtocol::Open and Close, for IPv6CP.
    void Open();
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
