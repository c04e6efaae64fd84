#include "api/dhcp/DHCPv6Protocol.h"

#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/dhcp/DHCPv6SessionInfo.h"
#include "api/dhcp/PendingPerform.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv6Configuration.h"
#include "common/Duration.h"
#include "communication/commands/DHCPv6.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::DHCPv6;

namespace {

// The getters of one stage, for the description.
struct StageGetters {
    const char* stage;
    long long (DHCPv6Protocol::*initialTimeout)() const;
    long long (DHCPv6Protocol::*maxTimeout)() const;
    int (DHCPv6Protocol::*maxRetries)() const;
    long long (DHCPv6Protocol::*maxDuration)() const;
};

// clang-format off
#define BURSTMILL_DHCPV6_STAGE_GETTERS(Stage)                                              \
    StageGetters{#Stage, &DHCPv6Protocol::Stage##InitialTimeoutGet,                        \
                 &DHCPv6Protocol::Stage##MaxTimeoutGet, &DHCPv6Protocol::Stage##MaxRetriesGet, \
                 &DHCPv6Protocol::Stage##MaxDurationGet}

const StageGetters kStages[] = {
    BURSTMILL_DHCPV6_STAGE_GETTERS(Solicit), BURSTMILL_DHCPV6_STAGE_GETTERS(Request),
    BURSTMILL_DHCPV6_STAGE_GETTERS(Confirm), BURSTMILL_DHCPV6_STAGE_GETTERS(Renew),
    BURSTMILL_DHCPV6_STAGE_GETTERS(Inform),
};

#undef BURSTMILL_DHCPV6_STAGE_GETTERS
// clang-format on

// "RetransmissionPolicy" and the four attributes of every stage.
std::vector<AttributeTable::Row<DHCPv6Protocol>> DescriptionRows()
{
    std::vector<AttributeTable::Row<DHCPv6Protocol>> rows{
        {"RetransmissionPolicy",
         [](const DHCPv6Protocol& self) {
             return ConvertRetransmissionPolicyToString(self.RetransmissionPolicyGet());
         }},
    };
    for (const StageGetters& getters : kStages) {
        const std::string stage = getters.stage;
        rows.push_back({stage + "InitialTimeout", [getter = getters.initialTimeout](const DHCPv6Protocol& self) {
                            return Duration((self.*getter)());
                        }});
        rows.push_back({stage + "MaxTimeout", [getter = getters.maxTimeout](const DHCPv6Protocol& self) {
                            return Duration((self.*getter)());
                        }});
        rows.push_back({stage + "MaxRetries", getters.maxRetries});
        rows.push_back({stage + "MaxDuration", [getter = getters.maxDuration](const DHCPv6Protocol& self) {
                            return Duration((self.*getter)());
                        }});
    }
    return rows;
}

} // namespace

class DHCPv6Protocol::Impl {
public:
    // Declared before the session information, so that it goes after it.
    Detail::PendingPerform<Wire::Perform> pendingPerform;
    LazyChild<DHCPv6SessionInfo> sessionInfo;
};

DHCPv6Protocol::DHCPv6Protocol(IPv6Configuration& configuration, const Korbalux::RPC::RemoteId& id)
    : AbstractObject(configuration, "DHCPv6"),
      Korbalux::RPC::ClientObject<DHCPv6Protocol>(configuration.PortGet().getClient(), id),
      fImpl(std::make_unique<Impl>())
{
}

DHCPv6Protocol::~DHCPv6Protocol() = default;

bool DHCPv6Protocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& DHCPv6Protocol::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<DHCPv6Protocol>(DescriptionRows());
    return table;
}

bool DHCPv6Protocol::Finalize()
{
    fImpl.reset();
    return AbstractObject::Finalize();
}

void DHCPv6Protocol::Perform() { fImpl->pendingPerform.perform(getClient(), getRemoteId()); }

void DHCPv6Protocol::PerformAsync() { fImpl->pendingPerform.performAsync(getClient(), getRemoteId()); }

void DHCPv6Protocol::Release() { getClient().send<Wire::Release>(getRemoteId()); }

void DHCPv6Protocol::ReleaseEnable(bool enable) { getClient().send<Wire::SetReleaseEnabled>(getRemoteId(), enable); }

bool DHCPv6Protocol::ReleaseIsEnabled() const { return getClient().send<Wire::GetReleaseEnabled>(getRemoteId()); }

void DHCPv6Protocol::RetransmissionPolicySet(RetransmissionPolicy policy)
{
    const auto wire = static_cast<Wire::RetransmissionPolicy>(Detail::RetransmissionPolicyToWire(policy));
    getClient().send<Wire::SetRetransmissionPolicy>(getRemoteId(), wire);
}

RetransmissionPolicy DHCPv6Protocol::RetransmissionPolicyGet() const
{
    return Detail::RetransmissionPolicyFromWire(
        static_cast<int>(getClient().send<Wire::GetRetransmissionPolicy>(getRemoteId())));
}

// Each parameter of each stage is one command each way; the values travel
// unchanged.
#define BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, Parameter, Type, Argument)      \
    void DHCPv6Protocol::Stage##Parameter##Set(Type Argument)                   \
    {                                                                           \
        getClient().send<Wire::Set##Stage##Parameter>(getRemoteId(), Argument); \
    }                                                                           \
    Type DHCPv6Protocol::Stage##Parameter##Get() const                          \
    {                                                                           \
        return getClient().send<Wire::Get##Stage##Parameter>(getRemoteId());    \
    }

#define BURSTMILL_DHCPV6_STAGE(Stage)                                           \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, InitialTimeout, long long, timeout) \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxTimeout, long long, timeout)     \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxRetries, int, retries)           \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxDuration, long long, duration)

BURSTMILL_DHCPV6_STAGE(Solicit)
BURSTMILL_DHCPV6_STAGE(Request)
BURSTMILL_DHCPV6_STAGE(Confirm)
BURSTMILL_DHCPV6_STAGE(Renew)
BURSTMILL_DHCPV6_STAGE(Inform)

#undef BURSTMILL_DHCPV6_STAGE
#undef BURSTMILL_DHCPV6_STAGE_PARAMETER

DHCPv6SessionInfo* DHCPv6Protocol::DHCPv6SessionInfoGet()
{
    return fImpl->sessionInfo.Get([this] { return MakeChildObject<DHCPv6SessionInfo>(*this); });
}

} // namespace API
