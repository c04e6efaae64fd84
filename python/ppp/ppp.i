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
