#include "api/dhcp/DHCPv4Protocol.h"

#include <string>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PublicExceptions.h"
#include "api/dhcp/DHCPv4SessionInfo.h"
#include "api/dhcp/PendingPerform.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv4Configuration.h"
#include "common/Duration.h"
#include "communication/commands/DHCPv4.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"

namespace API {

namespace Wire = Korbalux::Communication::DHCPv4;

class DHCPv4Protocol::Impl {
public:
    // Declared before the session information, so that it goes after it.
    Detail::PendingPerform<Wire::Perform> pendingPerform;
    LazyChild<DHCPv4SessionInfo> sessionInfo;
};

DHCPv4Protocol::DHCPv4Protocol(IPv4Configuration& configuration, const Korbalux::RPC::RemoteId& id)
    : AbstractObject(configuration, "DHCPv4"),
      Korbalux::RPC::ClientObject<DHCPv4Protocol>(configuration.PortGet().getClient(), id),
      fImpl(std::make_unique<Impl>())
{
}

DHCPv4Protocol::~DHCPv4Protocol() = default;

bool DHCPv4Protocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& DHCPv4Protocol::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<DHCPv4Protocol>({
        {"RetransmissionPolicy",
         [](const DHCPv4Protocol& self) {
             return ConvertRetransmissionPolicyToString(self.RetransmissionPolicyGet());
         }},
        {"InitialDiscoverTimeout",
         [](const DHCPv4Protocol& self) { return Duration(self.DiscoverInitialTimeoutGet()); }},
        {"MaximumDiscoverRetries", &DHCPv4Protocol::DiscoverMaxRetriesGet},
        {"InitialRequestTimeout", [](const DHCPv4Protocol& self) { return Duration(self.RequestInitialTimeoutGet()); }},
        {"MaximumRequestRetries", &DHCPv4Protocol::RequestMaxRetriesGet},
        {"BroadcastFlag.Enabled", &DHCPv4Protocol::BroadcastFlagIsEnabled},
        {"Release.Enabled", &DHCPv4Protocol::ReleaseIsEnabled},
    });
    return table;
}

bool DHCPv4Protocol::Finalize()
{
    fImpl.reset();
    return AbstractObject::Finalize();
}

void DHCPv4Protocol::Perform() { fImpl->pendingPerform.perform(getClient(), getRemoteId()); }

void DHCPv4Protocol::PerformAsync() { fImpl->pendingPerform.performAsync(getClient(), getRemoteId()); }

void DHCPv4Protocol::Release() { getClient().send<Wire::Release>(getRemoteId()); }

void DHCPv4Protocol::ReleaseEnable(bool enable) { getClient().send<Wire::SetReleaseEnabled>(getRemoteId(), enable); }

bool DHCPv4Protocol::ReleaseIsEnabled() const { return getClient().send<Wire::GetReleaseEnabled>(getRemoteId()); }

void DHCPv4Protocol::BroadcastFlagEnable(bool enable)
{
    if (!getClient().hasCommandImpl(Korbalux::Communication::GetTypeName<Wire::SetBroadcastFlag>())) {
        throw UnsupportedFeature("Unable to configure the Broadcast flag in DHCP.  Please update your server.");
    }
    getClient().send<Wire::SetBroadcastFlag>(getRemoteId(), enable);
}

bool DHCPv4Protocol::BroadcastFlagIsEnabled() const
{
    if (!getClient().hasCommandImpl(Korbalux::Communication::GetTypeName<Wire::GetBroadcastFlag>())) {
        return true;
    }
    return getClient().send<Wire::GetBroadcastFlag>(getRemoteId());
}

void DHCPv4Protocol::DiscoverInitialTimeoutSet(long long timeout)
{
    getClient().send<Wire::SetInitialDiscoverTimeout>(getRemoteId(), timeout);
}

long long DHCPv4Protocol::DiscoverInitialTimeoutGet() const
{
    return getClient().send<Wire::GetInitialDiscoverTimeout>(getRemoteId());
}

void DHCPv4Protocol::DiscoverMaxRetriesSet(int retries)
{
    getClient().send<Wire::SetMaximumDiscoverRetries>(getRemoteId(), retries);
}

int DHCPv4Protocol::DiscoverMaxRetriesGet() const
{
    return getClient().send<Wire::GetMaximumDiscoverRetries>(getRemoteId());
}

void DHCPv4Protocol::RequestInitialTimeoutSet(long long timeout)
{
    getClient().send<Wire::SetInitialRequestTimeout>(getRemoteId(), timeout);
}

long long DHCPv4Protocol::RequestInitialTimeoutGet() const
{
    return getClient().send<Wire::GetInitialRequestTimeout>(getRemoteId());
}

void DHCPv4Protocol::RequestMaxRetriesSet(int retries)
{
    getClient().send<Wire::SetMaximumRequestRetries>(getRemoteId(), retries);
}

int DHCPv4Protocol::RequestMaxRetriesGet() const
{
    return getClient().send<Wire::GetMaximumRequestRetries>(getRemoteId());
}

void DHCPv4Protocol::RetransmissionPolicySet(RetransmissionPolicy policy)
{
    const auto wire = static_cast<Wire::RetransmissionPolicy>(Detail::RetransmissionPolicyToWire(policy));
    getClient().send<Wire::SetRetransmissionPolicy>(getRemoteId(), wire);
}

RetransmissionPolicy DHCPv4Protocol::RetransmissionPolicyGet() const
{
    return Detail::RetransmissionPolicyFromWire(
        static_cast<int>(getClient().send<Wire::GetRetransmissionPolicy>(getRemoteId())));
}

DHCPv4SessionInfo* DHCPv4Protocol::DHCPv4SessionInfoGet()
{
    return fImpl->sessionInfo.Get([this] { return MakeChildObject<DHCPv4SessionInfo>(*this); });
}

} // namespace API
