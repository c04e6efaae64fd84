// PPP on top of a PPPoE client, with its authentication and network control
// protocols (sim/ppp/PPPObjects.h). One PPP object per client, its child. The
// credentials are kept for the access concentrator; they are masked in the
// journal (sim/Journal.cpp) and never put in an error text.

#include <string>

#include "common/IPv4Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/ppp/AccessConcentrator.h"
#include "sim/ppp/PPPObjects.h"

namespace sim {

namespace {

// The address in dotted form; BadIPv4Address for a text that is none.
std::string IPv4Text(const std::string& text)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw Korbalux::Communication::BadIPv4Address();
    }
    return Korbalux::IPv4Address::FromString(text).toString();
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

    table.addOn<PPP::PAP::SetConfig, PPPObject>(
        [](CommandContext&, PPPObject& ppp, const std::string& peerId, const std::string& password) {
            ppp.papPeerId = peerId;
            ppp.papPassword = password;
        });
    table.addOn<PPP::CHAP::SetSecret, PPPObject>(
        [](CommandContext&, PPPObject& ppp, const std::string& secret) { ppp.chapSecret = secret; });

    table.addOn<PPP::IPv4CP::GetLocalIPAddress, PPPObject>(
        [](CommandContext&, const PPPObject& ppp) { return LocalIPv4Address(ppp); });
    table.addOn<PPP::IPv4CP::SetLocalIPAddress, PPPObject>(
        [](CommandContext&, PPPObject& ppp, const std::string& address) { ppp.ipcpProposed = IPv4Text(address); });
    table.addOn<PPP::IPv4CP::SetLocalIPAddressPeerProvided, PPPObject>(
        [](CommandContext&, PPPObject& ppp) { ppp.ipcpProposed = kNoIPv4Address; });
    table.addOn<PPP::IPv4CP::GetRemoteIPAddress, PPPObject>(
        [](CommandContext&, const PPPObject& ppp) { return ppp.ipcpRemote; });
    table.addOn<PPP::IPv4CP::Open, PPPObject>(
        [](CommandContext& context, PPPObject& ppp) { OpenIPCP(context.state, ppp); });
    table.addOn<PPP::IPv4CP::Close, PPPObject>([](CommandContext&, PPPObject& ppp) { CloseIPCP(ppp); });

    table.addOn<PPP::IPv6CP::GetLocalInterfaceId, PPPObject>(
        [](CommandContext& context, const PPPObject& ppp) { return LocalInterfaceId(context.state, ppp); });
    table.addOn<PPP::IPv6CP::GetRemoteInterfaceId, PPPObject>(
        [](CommandContext&, const PPPObject& ppp) { return ppp.ipv6cpRemote; });
    table.addOn<PPP::IPv6CP::Open, PPPObject>(
        [](CommandContext& context, PPPObject& ppp) { OpenIPv6CP(context.state, ppp); });
    table.addOn<PPP::IPv6CP::Close, PPPObject>([](CommandContext&, PPPObject& ppp) { CloseIPv6CP(ppp); });
}

} // namespace sim
