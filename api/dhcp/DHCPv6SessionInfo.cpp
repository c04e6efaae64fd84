/*
 * Exposes four of the core's cached counters as DHCPv6 readings: each getter passes a message name
 * to LastSeen, which appends ".Timestamp.Last" and looks up that key, so "Solicit" reads
 * "Solicit.Timestamp.Last".
 */
#include "api/dhcp/DHCPv6SessionInfo.h"

#include "api/dhcp/DHCPv6Protocol.h"

namespace API {

DHCPv6SessionInfo::DHCPv6SessionInfo(DHCPv6Protocol& protocol) : DhcpSessionInfo(protocol) {}

DHCPv6SessionInfo::~DHCPv6SessionInfo() = default;

const AttributeTable& DHCPv6SessionInfo::DescriptionAttributes() const
{
    // Built on the first call and shared by every instance; its rows are member pointers, so it
    // holds no object's values.
    static const AttributeTable table = DhcpSessionInfo::DescriptionAttributes().With<DHCPv6SessionInfo>({
        {"Solicit.Timestamp.Last", &DHCPv6SessionInfo::SolicitTimestampLastGet},
        {"Advertise.Timestamp.Last", &DHCPv6SessionInfo::AdvertiseTimestampLastGet},
        {"Request.Timestamp.Last", &DHCPv6SessionInfo::RequestTimestampLastGet},
        {"Reply.Timestamp.Last", &DHCPv6SessionInfo::ReplyTimestampLastGet},
    });
    return table;
}

long long DHCPv6SessionInfo::SolicitTimestampLastGet() const { return LastSeen("Solicit"); }

long long DHCPv6SessionInfo::AdvertiseTimestampLastGet() const { return LastSeen("Advertise"); }

long long DHCPv6SessionInfo::RequestTimestampLastGet() const { return LastSeen("Request"); }

long long DHCPv6SessionInfo::ReplyTimestampLastGet() const { return LastSeen("Reply"); }

} // namespace API
