/*
 * Gives scripts the DHCPv4 client's settings by turning each getter and setter into one server
 * command, chosen by the wire type given to RemoteGet or RemoteSet. No value is kept here, so a
 * read after a write is a new request. The broadcast flag differs: its methods first ask the
 * client whether the server has the command. The description table reuses these same getters, so
 * printing it goes through the same paths.
 */
#include "api/dhcp/DHCPv4Protocol.h"

#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/dhcp/DHCPv4SessionInfo.h"
#include "api/dhcp/DhcpClientDefinitions.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv4Configuration.h"
#include "common/Duration.h"
#include "rpc/CommandName.h"

namespace API {

namespace V4Wire = Korbalux::Communication::DHCPv4;

// Pairs with the extern template declaration in the header: other units rely on this one for the
// core's member code and would not link without it.
template class Detail::DhcpClient<DHCPv4Protocol, V4Wire::Family, DHCPv4SessionInfo>;

DHCPv4Protocol::DHCPv4Protocol(IPv4Configuration& configuration, const Korbalux::RPC::RemoteId& id)
    : DhcpClient(configuration, configuration.PortGet().getClient(), id)
{
}

// Defined here rather than in the header, which only forward-declares DHCPv4SessionInfo;
// destroying the owned one needs the complete type.
DHCPv4Protocol::~DHCPv4Protocol() = default;

const AttributeTable& DHCPv4Protocol::DescriptionAttributes() const
{
    // Built on the first call and shared by all instances. That works because the rows take the
    // object as an argument and capture nothing.
    static const AttributeTable table = DhcpClient::DescriptionAttributes().With<DHCPv4Protocol>({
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

void DHCPv4Protocol::BroadcastFlagEnable(bool enable)
{
    // Checked before sending and refused even for true, so a script never believes it set a flag
    // the server cannot change.
    if (!getClient().hasCommandImpl(Korbalux::Communication::GetTypeName<V4Wire::SetBroadcastFlag>())) {
        throw UnsupportedFeature("Unable to configure the Broadcast flag in DHCP.  Please update your server.");
    }
    RemoteSet<V4Wire::SetBroadcastFlag>(*this, enable);
}

bool DHCPv4Protocol::BroadcastFlagIsEnabled() const
{
    // Looks for the Get command, not the Set one, and answers instead of throwing, so a
    // description can still show this row for a server without it.
    if (!getClient().hasCommandImpl(Korbalux::Communication::GetTypeName<V4Wire::GetBroadcastFlag>())) {
        return true;
    }
    return RemoteGet<V4Wire::GetBroadcastFlag>(*this);
}

void DHCPv4Protocol::DiscoverInitialTimeoutSet(long long timeout)
{
    RemoteSet<V4Wire::SetInitialDiscoverTimeout>(*this, timeout);
}

long long DHCPv4Protocol::DiscoverInitialTimeoutGet() const
{
    return RemoteGet<V4Wire::GetInitialDiscoverTimeout>(*this);
}

void DHCPv4Protocol::DiscoverMaxRetriesSet(int retries)
{
    RemoteSet<V4Wire::SetMaximumDiscoverRetries>(*this, retries);
}

int DHCPv4Protocol::DiscoverMaxRetriesGet() const { return RemoteGet<V4Wire::GetMaximumDiscoverRetries>(*this); }

void DHCPv4Protocol::RequestInitialTimeoutSet(long long timeout)
{
    RemoteSet<V4Wire::SetInitialRequestTimeout>(*this, timeout);
}

long long DHCPv4Protocol::RequestInitialTimeoutGet() const
{
    return RemoteGet<V4Wire::GetInitialRequestTimeout>(*this);
}

void DHCPv4Protocol::RequestMaxRetriesSet(int retries) { RemoteSet<V4Wire::SetMaximumRequestRetries>(*this, retries); }

int DHCPv4Protocol::RequestMaxRetriesGet() const { return RemoteGet<V4Wire::GetMaximumRequestRetries>(*this); }

DHCPv4SessionInfo* DHCPv4Protocol::DHCPv4SessionInfoGet() { return SessionInfoGet(); }

} // namespace API
