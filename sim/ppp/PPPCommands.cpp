// PPP on top of a PPPoE client, with its authentication and network control
// protocols (sim/ppp/PPPObjects.h). One PPP object per client, its child. The
// credentials are kept for the access concentrator; they are masked in the
// journal (sim/Journal.cpp) and never put in an error text.
//
// Each twin (PAP/CHAP, IPCP/IPv6CP) is registered by one template over its
// family's commands (communication/commands/PPP.h).

#include <optional>
#include <string>
#include <tuple>

#include "common/IPv4Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/ppp/AccessConcentrator.h"
#include "sim/ppp/PPPObjects.h"

namespace sim {

namespace {

// The address in dotted form; BadIPv4Address naming the text for a text that is none.
std::string IPv4Text(const std::string& text)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw Refusal<Korbalux::Communication::BadIPv4Address>(text);
    }
    return Korbalux::IPv4Address::FromString(text).toString();
}

// An authentication family's credentials command: its arguments after the PPP
// id are kept, in order, in the PPP object's Fields.
template <typename Family, typename Arguments = typename Family::SetCredentials::argument_type>
struct Credentials;

template <typename Family, typename... Texts>
struct Credentials<Family, std::tuple<Korbalux::RPC::RemoteId, Texts...>> {
    template <std::optional<std::string> PPPObject::*... Fields>
    static void Register(CommandTable& table)
    {
        static_assert(sizeof...(Fields) == sizeof...(Texts), "One field per credential of the command.");
        table.addOn<typename Family::SetCredentials, PPPObject>(
            [](CommandContext&, PPPObject& ppp, const Texts&... values) { ((ppp.*Fields = values), ...); });
    }
};

// A network control family's reads and its Open and Close, on `Protocol`'s
// state of the PPP object.
template <typename Family, NetworkControl Protocol>
void RegisterNetworkControl(CommandTable& table)
{
    table.addOn<typename Family::GetLocal, PPPObject>(
        [](CommandContext& context, const PPPObject& ppp) { return LocalValue(context.state, ppp, Protocol); });
    table.addOn<typename Family::GetRemote, PPPObject>(
        [](CommandContext&, const PPPObject& ppp) { return ppp.control(Protocol).remote; });
    table.addOn<typename Family::Open, PPPObject>(
        [](CommandContext& context, PPPObject& ppp) { OpenNetworkControl(context.state, ppp, Protocol); });
    table.addOn<typename Family::Close, PPPObject>(
        [](CommandContext& context, PPPObject& ppp) { CloseNetworkControl(context.state, ppp, Protocol); });
}

} // namespace

void RegisterPPPCommands(CommandTable& table)
{
    namespace PPP = wire::PPP;
    table.addOn<PPP::CreateOnTopOfPPPoE, PPPoEClientObject>([](CommandContext& context, PPPoEClientObject& client) {
        if (client.ppp) {
            throw Korbalux::Communication::ProtocolInUse();
        }
        client.ppp = context.state.objects().createChild<PPPObject>(client, context.connection.id(), client.id()).id();
        return *client.ppp;
    });

    Credentials<PPP::PAPFamily>::Register<&PPPObject::papPeerId, &PPPObject::papPassword>(table);
    Credentials<PPP::CHAPFamily>::Register<&PPPObject::chapSecret>(table);

    RegisterNetworkControl<PPP::IPv4CPFamily, NetworkControl::IPCP>(table);
    table.addOn<PPP::IPv4CP::SetLocalIPAddress, PPPObject>(
        [](CommandContext&, PPPObject& ppp, const std::string& address) { ppp.ipcpProposed = IPv4Text(address); });
    table.addOn<PPP::IPv4CP::SetLocalIPAddressPeerProvided, PPPObject>(
        [](CommandContext&, PPPObject& ppp) { ppp.ipcpProposed = kNoIPv4Address; });

    RegisterNetworkControl<PPP::IPv6CPFamily, NetworkControl::IPv6CP>(table);
}

} // namespace sim
