// Commands on one traffic interface.

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"

namespace sim {

void RegisterInterfaceCommands(CommandTable& table) {
    using Korbalux::RPC::RemoteId;
    table.add(
        "Interface.GetSwitchId",
        [](CommandContext& context, const RemoteId& interface) {
            return context.state.objects().get<InterfaceObject>(interface).switchId;
        },
        Availability::Modern);
    table.add(
        "Interface.GetSpeed",
        [](CommandContext& context, const RemoteId& interface) {
            return context.state.objects().get<InterfaceObject>(interface).speedBps;
        },
        Availability::Modern);
}

}  // namespace sim
