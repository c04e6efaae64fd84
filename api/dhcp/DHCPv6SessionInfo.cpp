#include "api/dhcp/DHCPv6SessionInfo.h"

#include "api/dhcp/DHCPv6Protocol.h"
#include "api/dhcp/DhcpCounterSnapshot.h"
#include "communication/commands/DHCPv6.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::DHCPv6::SessionInfo;

class DHCPv6SessionInfo::Impl {
public:
    Detail::DhcpCounterSnapshot snapshot;
};

DHCPv6SessionInfo::DHCPv6SessionInfo(DHCPv6Protocol& protocol)
    : AbstractObject(protocol, "DHCPv6SessionInfo"),
      Korbalux::RPC::ClientObject<DHCPv6SessionInfo>(
          protocol.getClient(), protocol.getClient().send<Wire::CreateSessionInfo>(protocol.getRemoteId())),
      fImpl(std::make_unique<Impl>())
{
    fImpl->snapshot.refresh<Wire::GetCurrentStats>(getClient(), getRemoteId());
}

DHCPv6SessionInfo::~DHCPv6SessionInfo() = default;

bool DHCPv6SessionInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& DHCPv6SessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<DHCPv6SessionInfo>({
        {"Refresh timestamp", &DHCPv6SessionInfo::RefreshTimestampGet},
        {"Rx", &DHCPv6SessionInfo::RxGet},
        {"Tx", &DHCPv6SessionInfo::TxGet},
        {"Solicit.Timestamp.Last", &DHCPv6SessionInfo::SolicitTimestampLastGet},
        {"Advertise.Timestamp.Last", &DHCPv6SessionInfo::AdvertiseTimestampLastGet},
        {"Request.Timestamp.Last", &DHCPv6SessionInfo::RequestTimestampLastGet},
        {"Reply.Timestamp.Last", &DHCPv6SessionInfo::ReplyTimestampLastGet},
    });
    return table;
}

bool DHCPv6SessionInfo::Finalize()
{
    fImpl.reset();
    return AbstractObject::Finalize();
}

void DHCPv6SessionInfo::RefreshImpl() { fImpl->snapshot.refresh<Wire::GetCurrentStats>(getClient(), getRemoteId()); }

long long DHCPv6SessionInfo::RefreshTimestampGet() const { return fImpl->snapshot.refreshTimestampNs(); }

long long DHCPv6SessionInfo::TxGet() const { return fImpl->snapshot.get("Tx"); }

long long DHCPv6SessionInfo::RxGet() const { return fImpl->snapshot.get("Rx"); }

long long DHCPv6SessionInfo::SolicitTimestampLastGet() const { return fImpl->snapshot.get("Solicit.Timestamp.Last"); }

long long DHCPv6SessionInfo::AdvertiseTimestampLastGet() const
{
    return fImpl->snapshot.get("Advertise.Timestamp.Last");
}

long long DHCPv6SessionInfo::RequestTimestampLastGet() const { return fImpl->snapshot.get("Request.Timestamp.Last"); }

long long DHCPv6SessionInfo::ReplyTimestampLastGet() const { return fImpl->snapshot.get("Reply.Timestamp.Last"); }

} // namespace API
