#include "api/dhcp/DHCPv4SessionInfo.h"

#include <string>

#include "api/dhcp/DHCPv4Protocol.h"
#include "api/dhcp/DhcpCounterSnapshot.h"
#include "common/Duration.h"
#include "communication/commands/DHCPv4.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::DHCPv4::SessionInfo;

class DHCPv4SessionInfo::Impl {
public:
    Detail::DhcpCounterSnapshot snapshot;
};

DHCPv4SessionInfo::DHCPv4SessionInfo(DHCPv4Protocol& protocol)
    : AbstractObject(protocol, "DHCPv4SessionInfo"),
      Korbalux::RPC::ClientObject<DHCPv4SessionInfo>(
          protocol.getClient(), protocol.getClient().send<Wire::CreateSessionInfo>(protocol.getRemoteId())),
      fImpl(std::make_unique<Impl>())
{
    fImpl->snapshot.refresh<Wire::GetCurrentStats>(getClient(), getRemoteId());
}

DHCPv4SessionInfo::~DHCPv4SessionInfo() = default;

bool DHCPv4SessionInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& DHCPv4SessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<DHCPv4SessionInfo>({
        {"Refresh timestamp", &DHCPv4SessionInfo::RefreshTimestampGet},
        {"Rx", &DHCPv4SessionInfo::RxGet},
        {"Tx", &DHCPv4SessionInfo::TxGet},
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

bool DHCPv4SessionInfo::Finalize()
{
    fImpl.reset();
    return AbstractObject::Finalize();
}

void DHCPv4SessionInfo::RefreshImpl() { fImpl->snapshot.refresh<Wire::GetCurrentStats>(getClient(), getRemoteId()); }

long long DHCPv4SessionInfo::RefreshTimestampGet() const { return fImpl->snapshot.refreshTimestampNs(); }

long long DHCPv4SessionInfo::TxGet() const { return fImpl->snapshot.get("Tx"); }

long long DHCPv4SessionInfo::RxGet() const { return fImpl->snapshot.get("Rx"); }

long long DHCPv4SessionInfo::DiscoverTimestampLastGet() const { return fImpl->snapshot.get("Discover.Timestamp.Last"); }

long long DHCPv4SessionInfo::OfferTimestampLastGet() const { return fImpl->snapshot.get("Offer.Timestamp.Last"); }

long long DHCPv4SessionInfo::RequestTimestampLastGet() const { return fImpl->snapshot.get("Request.Timestamp.Last"); }

long long DHCPv4SessionInfo::AckTimestampLastGet() const { return fImpl->snapshot.get("Ack.Timestamp.Last"); }

long long DHCPv4SessionInfo::TransactionIDGet() const
{
    return getClient().send<Wire::GetTransactionID>(getRemoteId());
}

long long DHCPv4SessionInfo::LeaseTimeGet() const { return getClient().send<Wire::GetLeaseTime>(getRemoteId()); }

std::string DHCPv4SessionInfo::SiAddrGet() const { return getClient().send<Wire::GetSiAddr>(getRemoteId()); }

std::string DHCPv4SessionInfo::GiAddrGet() const { return getClient().send<Wire::GetGiAddr>(getRemoteId()); }

std::string DHCPv4SessionInfo::DHCPServerAddrGet() const
{
    return getClient().send<Wire::GetDHCPServerAddr>(getRemoteId());
}

std::map<long long, std::string> DHCPv4SessionInfo::DHCPOptionGet() const
{
    return getClient().send<Wire::GetDHCPOptions>(getRemoteId());
}

} // namespace API
