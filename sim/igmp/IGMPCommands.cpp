// The IGMP memberships of the ports' IPv4 protocols (sim/igmp/IGMPSim.h), on
// the multicast-membership handlers (sim/multicast/MulticastHandlers.h), and
// their test controls:
//
// "Sim.IGMP.Query" [port id, INT32 version 1-3, STRING group ("" for a general
// query)]: a query of that version reaches the port; answers the number of
// reports sent in reply.
// "Sim.IGMP.Memberships" [port id]: per session of the port, oldest first,
// LIST[session id, STRING group, INT32 listening 0/1, INT32 mode (0 exclude, 1
// include), LIST of STRING sources], as of now.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/igmp/IGMPSim.h"
#include "sim/multicast/MulticastHandlers.h"

namespace sim {

void RegisterIGMPCommands(CommandTable& table) { MulticastHandlers<IGMPSim>::Register(table); }

void RegisterIGMPControlCommands(CommandTable& table)
{
    using Engine = MulticastEngine<IGMPSim>;
    using Korbalux::RPC::RemoteId;
    table.addControl("Sim.IGMP.Query",
                     [](CommandContext& context, const RemoteId& port, int version, const std::string& group) {
                         if (version < 1 || version > 3) {
                             throw Korbalux::Communication::InvalidConfig(version);
                         }
                         std::optional<Korbalux::IPv4Address> specific;
                         if (!group.empty()) {
                             specific = Korbalux::IPv4Address::FromString(group);
                         }
                         return Engine::Query(context.state, port, version, specific);
                     });
    table.addControl("Sim.IGMP.Memberships", [](CommandContext& context, const RemoteId& port) {
        Engine::CatchUp(context.state);
        const ObjectTable& objects = context.state.objects();
        std::vector<Korbalux::RPC::RecursiveAttribute> sessions;
        for (const Engine::Protocol* protocol : objects.all<Engine::Protocol>()) {
            if (protocol->port != port) {
                continue;
            }
            for (const Engine::Session* session : Engine::SessionsOf(objects, *protocol)) {
                const auto& membership = session->membership;
                std::vector<std::string> sources;
                for (const auto& source : membership.sources) {
                    sources.push_back(source.toString());
                }
                sessions.push_back(Korbalux::RPC::Pack(
                    std::make_tuple(session->id(), session->group.toString(), static_cast<int>(membership.listening()),
                                    static_cast<int>(membership.mode == Engine::Filter::Mode::Include), sources)));
            }
        }
        return Korbalux::RPC::RecursiveAttribute(std::move(sessions));
    });
}

} // namespace sim
