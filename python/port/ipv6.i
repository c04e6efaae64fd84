// The IPv6 layer 3 of a port: its addresses and gateways, neighbour discovery,
// source-address selection and stateless autoconfiguration. The port creates
// it (BurstmillPort.Layer3IPv6Set); scripts never construct it.

%{
#include "api/port/IPv6Configuration.h"
%}

%checked_handle(API::IPv6Configuration)

%feature("docstring") API::IPv6Configuration::IpManualAdd
"Adds a manual address, written \"address\" or \"address/prefix\" (prefix 0 to
128; 64 when none is given). The server judges the address.";
%feature("docstring") API::IPv6Configuration::IpManualRemove
"Removes a manual address; a prefix suffix, when given, must match the one the
address was added with.";
%feature("docstring") API::IPv6Configuration::GatewaySet
"Sets the manual gateway. Raises ConfigError, and sends nothing, unless the
text is an IPv6 address without a prefix suffix.";
%feature("docstring") API::IPv6Configuration::GatewayGet
"The manual gateway, or the all-zero address in full form when none is set.

:rtype: str";
%feature("docstring") API::IPv6Configuration::Resolve
"The MAC address of a neighbour: from the neighbour cache, else by neighbour
discovery. Raises AddressResolutionFailed when nobody answers.

:rtype: str";
%feature("docstring") API::IPv6Configuration::NeighborDiscovery
"The MAC address of a neighbour by neighbour discovery on the link, bypassing
the neighbour cache. Raises AddressResolutionFailed when nobody answers.

:rtype: str";
%feature("docstring") API::IPv6Configuration::StatelessAutoconfiguration
"Forms a global address from the prefix a router advertises and the port's MAC
address; without an advertisement no address is added. After
StatelessAutoconfigurationAsync it sends nothing and reports that request's
outcome instead, raising its error if it failed.";
%feature("docstring") API::IPv6Configuration::StatelessAutoconfigurationAsync
"Starts an autoconfiguration and returns at once; does nothing while one is
pending. Its outcome, an error included, is reported by the next
StatelessAutoconfiguration only.";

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
