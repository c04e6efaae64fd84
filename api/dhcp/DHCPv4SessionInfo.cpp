#include "api/dhcp/DHCPv4SessionInfo.h"

#include "api/core/RemoteSetting.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "common/Duration.h"

namespace API {

namespace V4InfoWire = Korbalux::Communication::DHCPv4::SessionInfo;

DHCPv4SessionInfo::DHCPv4SessionInfo(DHCPv4Protocol& protocol) : DhcpSessionInfo(protocol) {}

DHCPv4SessionInfo::~DHCPv4SessionInfo() = default;

const AttributeTable& DHCPv4SessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = DhcpSessionInfo::DescriptionAttributes().With<DHCPv4SessionInfo>({
        {"SiAddr", &DHCPv4SessionInfo::SiAddrGet},
        {"GiAddr", &DHCPv4SessionInfo::GiAddrGet},
        {"DHCPServer", &DHCPv4SessionInfo::DHCPServerAddrGet},
        {"LeaseTime", [](const DHCPv4SessionInfo& self) { return Duration(self.LeaseTimeGet()); }},
        {"TransactionID", &DHCPv4SessionInfo::TransactionIDGet},
        {"Discover.Timestamp.Last", &DHCPv4SessionInfo::DiscoverTimestampLastGet},
        {"Offer.Timestamp.Last", &DHCPv4SessionInfo::OfferTimestampLastGet},
        {"Request.Timestamp.Last", &DHCPv4SessionInfo::RequestTimestampLastGet},
        {"Ack.Timestamp.Last", &DHCPv4SessionInfo::AckTimestampLastGet},
    });
    return table;
}

long long DHCPv4SessionInfo::DiscoverTimestampLastGet() const { return LastSeen("Discover"); }

long long DHCPv4SessionInfo::OfferTimestampLastGet() const { return LastSeen("Offer"); }

long long DHCPv4SessionInfo::RequestTimestampLastGet() const { return LastSeen("Request"); }

long long DHCPv4SessionInfo::AckTimestampLastGet() const { return LastSeen("Ack"); }

long long DHCPv4SessionInfo::TransactionIDGet() const { return RemoteGet<V4InfoWire::GetTransactionID>(*this); }

long long DHCPv4SessionInfo::LeaseTimeGet() const { return RemoteGet<V4InfoWire::GetLeaseTime>(*this); }

std::string DHCPv4SessionInfo::SiAddrGet() const { return RemoteGet<V4InfoWire::GetSiAddr>(*this); }

std::string DHCPv4SessionInfo::GiAddrGet() const { return RemoteGet<V4InfoWire::GetGiAddr>(*this); }

std::string DHCPv4SessionInfo::DHCPServerAddrGet() const { return RemoteGet<V4InfoWire::GetDHCPServerAddr>(*this); }

std::map<long long, std::string> DHCPv4SessionInfo::DHCPOptionGet() const
{
    return RemoteGet<V4InfoWire::GetDHCPOptions>(*this);
}

} // namespace API
