/*
 * Exposes the retransmission settings of five DHCPv6 stages, each with the same four parameters.
 * Macros generate the setter and getter pairs, each forwarding to one server command, and kStages
 * collects the getters so that the description rows can be built in a loop. A new stage needs its
 * declarations in the header, an entry in kStages and a line in the list of generated stages.
 */
#include "api/dhcp/DHCPv6Protocol.h"

#include <string>
#include <vector>

#include "api/core/RemoteSetting.h"
#include "api/dhcp/DHCPv6SessionInfo.h"
#include "api/dhcp/DhcpClientDefinitions.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv6Configuration.h"
#include "common/Duration.h"

namespace API {

namespace V6Wire = Korbalux::Communication::DHCPv6;

// Emits the core's member code for this protocol once; the header's extern template declaration
// keeps other units from instantiating it themselves.
template class Detail::DhcpClient<DHCPv6Protocol, V6Wire::Family, DHCPv6SessionInfo>;

namespace {

// The getters of one stage, for the description.
struct StageGetters {
    // Points at the literal made from the macro argument, so it stays valid for the whole program.
    const char* stage;
    long long (DHCPv6Protocol::*initialTimeout)() const;
    long long (DHCPv6Protocol::*maxTimeout)() const;
    // An int getter, unlike the three long long ones, because it returns a count and not a time.
    int (DHCPv6Protocol::*maxRetries)() const;
    long long (DHCPv6Protocol::*maxDuration)() const;
};

// clang-format off
#define BURSTMILL_DHCPV6_STAGE_GETTERS(Stage)                                              \
    StageGetters{#Stage, &DHCPv6Protocol::Stage##InitialTimeoutGet,                        \
                 &DHCPv6Protocol::Stage##MaxTimeoutGet, &DHCPv6Protocol::Stage##MaxRetriesGet, \
                 &DHCPv6Protocol::Stage##MaxDurationGet}

// The order here is the order in which the rows are added. Five stages give 20 rows; a stage left
// out loses its four without a compile error.
const StageGetters kStages[] = {
    BURSTMILL_DHCPV6_STAGE_GETTERS(Solicit), BURSTMILL_DHCPV6_STAGE_GETTERS(Request),
    BURSTMILL_DHCPV6_STAGE_GETTERS(Confirm), BURSTMILL_DHCPV6_STAGE_GETTERS(Renew),
    BURSTMILL_DHCPV6_STAGE_GETTERS(Inform),
};

#undef BURSTMILL_DHCPV6_STAGE_GETTERS
// clang-format on

// The four attributes of every stage.
std::vector<AttributeTable::Row<DHCPv6Protocol>> DescriptionRows()
{
    std::vector<AttributeTable::Row<DHCPv6Protocol>> rows;
    for (const StageGetters& getters : kStages) {
        const std::string stage = getters.stage;
        // The lambda copies the member pointer, so the row does not depend on the loop variable.
        // Times are wrapped in Duration for printing, whereas the retry count below is passed as a
        // plain getter. For Solicit this row is named "SolicitInitialTimeout".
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

DHCPv6Protocol::DHCPv6Protocol(IPv6Configuration& configuration, const Korbalux::RPC::RemoteId& id)
    : DhcpClient(configuration, configuration.PortGet().getClient(), id)
{
}

DHCPv6Protocol::~DHCPv6Protocol() = default;

const AttributeTable& DHCPv6Protocol::DescriptionAttributes() const
{
    // DescriptionRows runs only once, at the first call; later calls and other instances reuse the
    // table.
    static const AttributeTable table = DhcpClient::DescriptionAttributes().With<DHCPv6Protocol>(DescriptionRows());
    return table;
}

// Each parameter of each stage is one command each way; the values travel
// unchanged.
#define BURSTMILL_DHCPV6_STAGE_PARAMETER(Name, Parameter, Type, Argument) \
    void DHCPv6Protocol::Name##Parameter##Set(Type Argument)              \
    {                                                                     \
        RemoteSet<V6Wire::Name##Stage::Set##Parameter>(*this, Argument);  \
    }                                                                     \
    Type DHCPv6Protocol::Name##Parameter##Get() const { return RemoteGet<V6Wire::Name##Stage::Get##Parameter>(*this); }

// With Solicit, the MaxRetries line defines SolicitMaxRetriesSet(int retries), which sends
// V6Wire::SolicitStage::SetMaxRetries, and SolicitMaxRetriesGet, which asks GetMaxRetries of the
// same stage.
#define BURSTMILL_DHCPV6_STAGE(Stage)                                           \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, InitialTimeout, long long, timeout) \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxTimeout, long long, timeout)     \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxRetries, int, retries)           \
    BURSTMILL_DHCPV6_STAGE_PARAMETER(Stage, MaxDuration, long long, duration)

// Each line defines eight methods, 40 in all, and takes no semicolon because it expands to whole
// function definitions. The names must match the header's declarations and the command types.
// kStages takes the addresses of these getters, so dropping a line here leaves them undefined at
// link time.
BURSTMILL_DHCPV6_STAGE(Solicit)
BURSTMILL_DHCPV6_STAGE(Request)
BURSTMILL_DHCPV6_STAGE(Confirm)
BURSTMILL_DHCPV6_STAGE(Renew)
BURSTMILL_DHCPV6_STAGE(Inform)

#undef BURSTMILL_DHCPV6_STAGE
#undef BURSTMILL_DHCPV6_STAGE_PARAMETER

DHCPv6SessionInfo* DHCPv6Protocol::DHCPv6SessionInfoGet() { return SessionInfoGet(); }

} // namespace API
