// The DHCPv6 clients of the ports' IPv6 protocols and their session
// informations, against the DHCPv6 server of each segment (sim/dhcp/).
//
// A bound client adds its address (prefix length 128) to the host's DHCP
// addresses, which "IPv6.GetDHCPIPs" then lists and neighbour discovery
// answers for; the exchange brings the host's IPv6 stack up. Releasing (or a
// new exchange) takes the address off again.

#include <algorithm>
#include <cstdint>
#include <string>

#include "sim/SimState.h"
#include "sim/dhcp/DhcpClientCommands.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/Layer3Hosts.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

namespace V6Wire = wire::DHCPv6;
using Stage = DHCPv6ClientObject::Stage;

constexpr int kBoundPrefixLength = 128;

// One parameter of a stage: Set stores a value that is not negative, Get
// reads it back. A field of one of the client's stages, which the plain field
// registration cannot name.
template <typename Set, typename Get, typename Field>
void AddStageParameter(CommandTable& table, Stage stage, Field DHCPv6ClientObject::StageSettings::*field)
{
    table.add<Set>([stage, field](CommandContext& context, const Korbalux::RPC::RemoteId& id, Field value) {
        RequireNotNegative(value);
        DhcpClientAt<DHCPv6ClientObject>(context, id).stages[stage].*field = value;
    });
    table.add<Get>([stage, field](CommandContext& context, const Korbalux::RPC::RemoteId& id) {
        return DhcpClientAt<DHCPv6ClientObject>(context, id).stages[stage].*field;
    });
}

// The four parameters of one stage: Commands names the stage's commands
// (DHCPv6::SolicitStage, ...).
template <typename Commands>
void AddStage(CommandTable& table, Stage stage)
{
    using Settings = DHCPv6ClientObject::StageSettings;
    AddStageParameter<typename Commands::SetInitialTimeout, typename Commands::GetInitialTimeout>(
        table, stage, &Settings::initialTimeoutNs);
    AddStageParameter<typename Commands::SetMaxTimeout, typename Commands::GetMaxTimeout>(table, stage,
                                                                                          &Settings::maxTimeoutNs);
    AddStageParameter<typename Commands::SetMaxRetries, typename Commands::GetMaxRetries>(table, stage,
                                                                                          &Settings::maxRetries);
    AddStageParameter<typename Commands::SetMaxDuration, typename Commands::GetMaxDuration>(table, stage,
                                                                                            &Settings::maxDurationNs);
}

// The simulator's side of the family, for the DHCP client template.
struct DHCPv6Family {
    using Client = DHCPv6ClientObject;
    using Protocol = IPv6ProtocolObject;
    static constexpr auto kPool = &DhcpNetwork::v6Pool;
    static constexpr std::string_view kExchange[] = {"Solicit", "Advertise", "Request", "Reply"};

    static StageLimits FirstStage(const Client& client) { return client.stages[Stage::Solicit].limits(); }

    // The exchange brings the host's IPv6 stack up, answered or not.
    static void Start(DhcpNetwork& network, Client& client, Protocol& protocol)
    {
        client.transactionId = network.nextTransactionId();
        protocol.stackUp = true;
    }

    // The client renews at half the preferred lifetime.
    static void Bind(DhcpNetwork& network, Client&, Protocol& protocol, DhcpBinding& binding)
    {
        const DHCPv6ServerSettings& settings = network.settings().v6;
        binding.durationNs = settings.validLifetimeNs;
        binding.renewAfterNs = settings.preferredLifetimeNs;
        protocol.dhcp.push_back({network.v6Address(binding.position), kBoundPrefixLength});
    }

    static void Unbind(DhcpNetwork& network, Client&, Protocol& protocol, std::size_t position)
    {
        std::erase_if(protocol.dhcp,
                      [&](const IPv6HostAddress& held) { return held.address == network.v6Address(position); });
    }
};

} // namespace

void RegisterDHCPv6Commands(CommandTable& table)
{
    RegisterDhcpClientCommands<DHCPv6Family>(table);
    AddStage<V6Wire::SolicitStage>(table, Stage::Solicit);
    AddStage<V6Wire::RequestStage>(table, Stage::Request);
    AddStage<V6Wire::ConfirmStage>(table, Stage::Confirm);
    AddStage<V6Wire::RenewStage>(table, Stage::Renew);
    AddStage<V6Wire::InformStage>(table, Stage::Inform);
}

} // namespace sim
