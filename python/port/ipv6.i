// The IPv6 layer 3 of a port: its addresses and gateways, neighbour discovery,
// source-address selection and stateless autoconfiguration. The port creates
// it (BurstmillPort.Layer3IPv6Set); scripts never construct it.

%{
#include "api/port/IPv6Configuration.h"
%}

%checked_handle(API::IPv6Configuration)


namespace API {
class IPv6Configuration : public Layer3Configuration {
public:
    void IpManualAdd(const std::string& address);
    void IpManualRemove(const std::string& address);
    void IpManualClear();
    std::vector<std::string> IpManualGet() const;
    std::vector<std::string> IpStatelessGet() const;
    std::vector<std::string> IpDhcpGet() const;
    std::string IpLinkLocalGet() const;
    void GatewaySet(const std::string& address);
    std::string GatewayGet() const;
    std::vector<std::string> GatewayAdvertisedGet() const;
    static bool IsValidLayer3Address(const std::string& text);
    std::string NeighborDiscovery(const std::string& address);
    std::string Resolve(const std::string& address);
    std::string SelectSourceAddressFor(const std::string& destination);
    void StatelessAutoconfiguration();
    void StatelessAutoconfigurationAsync();
    ICMPv6Protocol* ProtocolIcmpGet();
    DHCPv6Protocol* ProtocolDhcpGet();
    MLDProtocol* ProtocolMldGet();
};
}
