/*
 * Reports a DHCPv4 exchange from two sources. The four timestamps come from LastSeen and are as
 * old as the last refresh, while the transaction id, lease time, addresses and options are
 * requested anew on each call. The two kinds can therefore describe different moments unless a
 * refresh comes just before. Addresses and the lease time pass through a check that refuses
 * impossible replies before a caller sees them.
 */
#include "api/dhcp/DHCPv4SessionInfo.h"

#include <cstddef>

#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/dhcp/DHCPv4Protocol.h"
#include "common/Duration.h"

namespace API {

namespace V4InfoWire = Korbalux::Communication::DHCPv4::SessionInfo;

namespace {

// "255.255.255.255": no IPv4 address text is longer.
constexpr std::size_t kMaxAddressBytes = 15;

// Get is both the command sent and the one named in a refusal. The reply is fetched first, then
// measured: 15 bytes pass, while 16 are refused as "SiAddr of 16 bytes, more than 15". Only the
// length is judged, not the form, so an empty text passes.
template <typename Get>
std::string AddressGet(const DHCPv4SessionInfo& info, const char* what)
{
    return Checks::NoLongerThan<Get>(info.getClient(), RemoteGet<Get>(info), kMaxAddressBytes, what);
}

} // namespace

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

// These four getters differ only in the message name they hand to LastSeen.
long long DHCPv4SessionInfo::DiscoverTimestampLastGet() const { return LastSeen("Discover"); }

long long DHCPv4SessionInfo::OfferTimestampLastGet() const { return LastSeen("Offer"); }

long long DHCPv4SessionInfo::RequestTimestampLastGet() const { return LastSeen("Request"); }

long long DHCPv4SessionInfo::AckTimestampLastGet() const { return LastSeen("Ack"); }

// Has no sign check, unlike LeaseTimeGet, because a negative number is a possible id here.
long long DHCPv4SessionInfo::TransactionIDGet() const { return RemoteGet<V4InfoWire::GetTransactionID>(*this); }

long long DHCPv4SessionInfo::LeaseTimeGet() const
{
    // Zero passes; -1 is refused with the problem "lease time -1, negative".
    return Checks::NotNegative<V4InfoWire::GetLeaseTime>(getClient(), RemoteGet<V4InfoWire::GetLeaseTime>(*this),
                                                         "lease time");
}

std::string DHCPv4SessionInfo::SiAddrGet() const { return AddressGet<V4InfoWire::GetSiAddr>(*this, "SiAddr"); }

std::string DHCPv4SessionInfo::GiAddrGet() const { return AddressGet<V4InfoWire::GetGiAddr>(*this, "GiAddr"); }

std::string DHCPv4SessionInfo::DHCPServerAddrGet() const
{
    return AddressGet<V4InfoWire::GetDHCPServerAddr>(*this, "DHCPServer");
}

std::map<long long, std::string> DHCPv4SessionInfo::DHCPOptionGet() const
{
    // Option values are not held to the address limit, since an option may carry a longer text.
    return RemoteGet<V4InfoWire::GetDHCPOptions>(*this);
}

} // namespace API
