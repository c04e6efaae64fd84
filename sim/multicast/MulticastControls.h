#pragma once

// The test controls of a multicast-membership family, under its area name
// (IGMP, MLD):
//
// "Sim.<area>.Query" [port id, INT32 version, STRING group ("" for a general
// query)]: a query of that version of the family reaches the port; answers the
// number of reports sent in reply (sim/multicast/MulticastEngine.h).
// "Sim.<area>.Memberships" [port id]: per session of the port, oldest first,
// LIST[session id, STRING group, INT32 listening 0/1, INT32 mode (0 exclude,
// 1 include), LIST of STRING sources], as of now.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/SimState.h"
#include "sim/multicast/MulticastEngine.h"

namespace sim {

template <typename Family>
void RegisterMulticastControls(CommandTable& table, const std::string& area)
{
    using Engine = MulticastEngine<Family>;
    using Address = typename Engine::Address;
    using Korbalux::RPC::RemoteId;
    table.addControl("Sim." + area + ".Query",
                     [](CommandContext& context, const RemoteId& port, int version, const std::string& group) {
                         if (!Family::IsVersion(static_cast<typename Family::Version>(version))) {
                             throw Korbalux::Communication::InvalidConfig(version);
                         }
                         std::optional<Address> specific;
                         if (!group.empty()) {
                             specific = Address::FromString(group);
                         }
                         return Engine::Query(context.state, port, version, specific);
                     });
    table.addControl("Sim." + area + ".Memberships", [](CommandContext& context, const RemoteId& port) {
        Engine::CatchUp(context.state);
        const ObjectTable& objects = context.state.objects();
        std::vector<Korbalux::RPC::RecursiveAttribute> sessions;
        for (const typename Engine::Protocol* protocol : objects.all<typename Engine::Protocol>()) {
            if (protocol->port != port) {
                continue;
            }
            for (const typename Engine::Session* session : Engine::SessionsOf(objects, *protocol)) {
                const auto& membership = session->membership;
                std::vector<std::string> sources;
                for (const Address& source : membership.sources) {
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
