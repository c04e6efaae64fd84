#pragma once

// PPP on top of a PPPoE client, as PPPoEClient.PppGet returns it: a script adds
// the link's authentication (AuthProtocolPapAdd, AuthProtocolChapAdd) and
// network control protocols (NcpIpcpAdd, NcpIpv6cpAdd) here.
//
// The server's PPP object. It has no settings of its own; creating it is the
// only command it sends. Its children have no server object: their commands
// name this object's id and go over its connection.
//
// Created and owned by its PPPoE client (PPPoEClient::PppGet). The four child
// lists only grow; they go when this object is finalised, IPv6CP first, then
// IPCP, CHAP and PAP, each from the first added to the last. Nothing is sent
// for any of them.
//
// Threads: the API thread only.

#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class CHAPProtocol;
class IPv4CPProtocol;
class IPv6CPProtocol;
class PAPProtocol;
class PPPoEClient;

class PPPProtocol : public AbstractObject,
                    public Korbalux::RPC::ClientObject<PPPProtocol>,
                    public proxy::Proxiable<PPPProtocol> {
public:
    // Sends "PPP.CreateOnTopOfPPPoE" with the client's id and waits; its error
    // leaves the constructor and nothing exists.
    explicit PPPProtocol(PPPoEClient& client);
    ~PPPProtocol() override;

    // No attributes of its own; the children describe themselves.
    bool Initialize() override;
    // Drops the children; sends nothing.
    bool Finalize() override;

    // The port of the PPPoE client the protocol runs on; sends nothing.
    BurstmillPort* PortGet();
    const BurstmillPort* PortGet() const;

    // A new PAP authentication (its credentials set on it), kept last in the
    // list (no limit); sends nothing.
    PAPProtocol* AuthProtocolPapAdd();
    // The PAP authentications in creation order (a new list); sends nothing.
    std::vector<PAPProtocol*> AuthProtocolPapGet();
    // A new CHAP authentication (its credentials set on it), kept last in the
    // list (no limit); sends nothing.
    CHAPProtocol* AuthProtocolChapAdd();
    // The CHAP authentications in creation order (a new list); sends nothing.
    std::vector<CHAPProtocol*> AuthProtocolChapGet();
    // A new IPCP (IPv4 control protocol) negotiation, kept last in the list
    // (no limit); sends nothing.
    IPv4CPProtocol* NcpIpcpAdd();
    // The IPCP negotiations in creation order (a new list); sends nothing.
    std::vector<IPv4CPProtocol*> NcpIpcpGet();
    // A new IPv6CP (IPv6 control protocol) negotiation, kept last in the list
    // (no limit); sends nothing.
    IPv6CPProtocol* NcpIpv6cpAdd();
    // The IPv6CP negotiations in creation order (a new list); sends nothing.
    std::vector<IPv6CPProtocol*> NcpIpv6cpGet();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
