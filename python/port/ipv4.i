// The IPv4 layer 3 of a port: its addresses, address resolution and gratuitous
// ARP. The port creates it (BurstmillPort.Layer3IPv4Set); scripts never
// construct it.

%{
#include "api/port/IPv4Configuration.h"
%}

%checked_handle(API::IPv4Configuration)

namespace API {
class IPv4Configuration : public Layer3Configuration {
public:
    void IpSet(const std::string& ipAddress);
    std::string IpGet() const;
    void NetmaskSet(const std::string& netmask);
    std::string NetmaskGet() const;
    void GatewaySet(const std::string& gateway);
    std::string GatewayGet() const;
    std::string Resolve(const std::string& ipAddress);
    void ResolveAsync(const std::string& ipAddress);
    std::string ProtocolArp(const std::string& ipAddress);
    void ProtocolArpAsync(const std::string& ipAddress);
    void ProtocolGratuitousArpRequest();
    void ProtocolGratuitousArpReply();
    static bool IsValidLayer3Address(const std::string& text);
    BurstmillPort& GetBurstmillPort();
    BurstmillServer* ServerGet() const;
    DHCPv4Protocol* ProtocolDhcpGet();
    ICMPProtocol* ProtocolIcmpGet();
    IGMPProtocol* ProtocolIgmpGet();
};
}
