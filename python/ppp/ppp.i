// PPP on top of a PPPoE client (PPPoEClient.PppGet) and the protocols a script
// attaches to it: PAP and CHAP credentials, IPCP and IPv6CP. Every object here
// belongs to its PPP object; scripts never construct them.
//
// Credentials: descriptions show "***" in place of a password or secret; the
// getters hand back what the script set.

%{
#include "api/ppp/CHAPProtocol.h"
#include "api/ppp/IPv4CPProtocol.h"
#include "api/ppp/IPv6CPProtocol.h"
#include "api/ppp/PAPProtocol.h"
#include "api/ppp/PPPAuthProtocol.h"
#include "api/ppp/PPPNetworkControlProtocol.h"
#include "api/ppp/PPPProtocol.h"
%}

%checked_handle(API::PPPProtocol)
%checked_handle(API::PPPAuthProtocol)
%checked_handle(API::PAPProtocol)
%checked_handle(API::CHAPProtocol)
%checked_handle(API::PPPNetworkControlProtocol)
%checked_handle(API::IPv4CPProtocol)
%checked_handle(API::IPv6CPProtocol)

%feature("docstring") API::PAPProtocol::PeerIDSet
"Sets the PAP peer id. Peer id and password go to the server together, once
both have been set; from then on each setter sends both.";
%feature("docstring") API::PAPProtocol::PasswordSet
"Sets the PAP password (shown as *** in descriptions). Peer id and password go
to the server together, once both have been set.";
%feature("docstring") API::CHAPProtocol::SecretSet
"Sets the CHAP secret (shown as *** in descriptions); kept once the server
accepted it.";
%feature("docstring") API::IPv4CPProtocol::IpAddressSet
"Sets the local IPv4 address IPCP proposes; \"0.0.0.0\" lets the peer choose.";
%feature("docstring") API::IPv4CPProtocol::IpAddressPeerProvided
"Lets the peer choose the local IPv4 address in the next negotiation.";
%feature("docstring") API::IPv4CPProtocol::IpAddressGet
"The local IPv4 address: the one set until IPCP has negotiated, then the
negotiated one.

:rtype: str";
%feature("docstring") API::IPv4CPProtocol::IpAddressRemoteGet
"The peer's IPv4 address from the last negotiation; \"0.0.0.0\" before any.

:rtype: str";
%feature("docstring") API::IPv6CPProtocol::InterfaceIdentifierGet
"The local interface identifier: derived from the port's MAC address until
IPv6CP has negotiated, then the negotiated one.

:rtype: str";
%feature("docstring") API::IPv6CPProtocol::InterfaceIdentifierRemoteGet
"The peer's interface identifier from the last negotiation;
\"00:00:00:00:00:00:00:00\" before any.

:rtype: str";

namespace API {
class PAPProtocol;
class CHAPProtocol;
class IPv4CPProtocol;
class IPv6CPProtocol;

class PPPProtocol : public AbstractObject {
public:
    BurstmillPort* PortGet();
    PAPProtocol* AuthProtocolPapAdd();
    std::vector<PAPProtocol*> AuthProtocolPapGet();
    CHAPProtocol* AuthProtocolChapAdd();
    std::vector<CHAPProtocol*> AuthProtocolChapGet();
    IPv4CPProtocol* NcpIpcpAdd();
    std::vector<IPv4CPProtocol*> NcpIpcpGet();
    IPv6CPProtocol* NcpIpv6cpAdd();
    std::vector<IPv6CPProtocol*> NcpIpv6cpGet();
};

class PPPAuthProtocol : public AbstractObject {
};

class PAPProtocol : public PPPAuthProtocol {
public:
    std::string PeerIDGet() const;
    void PeerIDSet(const std::string& peerID);
    std::string PasswordGet() const;
    void PasswordSet(const std::string& password);
    PPPProtocol& GetPPPProtocol();
};

class CHAPProtocol : public PPPAuthProtocol {
public:
    std::string SecretGet() const;
    void SecretSet(const std::string& secret);
    PPPProtocol& GetPPPProtocol();
};

class PPPNetworkControlProtocol : public AbstractObject {
};

class IPv4CPProtocol : public PPPNetworkControlProtocol {
public:
    std::string IpAddressGet() const;
    void IpAddressSet(const std::string& ipAddress);
    std::string IpAddressRemoteGet() const;
    void IpAddressPeerProvided();
    void Open();
    void Close();
};

class IPv6CPProtocol : public PPPNetworkControlProtocol {
public:
    std::string InterfaceIdentifierGet() const;
    std::string InterfaceIdentifierRemoteGet() const;
    void Open();
    void Close();
};
}
