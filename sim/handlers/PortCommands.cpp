// Creation and destruction of ports. A port belongs to the connection that
// created it and goes when that connection ends.

#include <string>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/objects/PortObject.h"

namespace sim {

void RegisterPortCommands(CommandTable& table) {
    using Korbalux::RPC::RemoteId;
    table.add("Port.Create", [](CommandContext& context, const RemoteId& interface, const std::string& identity) {
        context.state.objects().get<InterfaceObject>(interface);
        return context.state.objects().create<PortObject>(context.connection.id(), interface, identity).id();
    });
    table.add("Port.Destroy", [](CommandContext& context, const RemoteId& port) {
        context.state.objects().get<PortObject>(port);
        context.state.objects().erase(port);
    });
}

}  // namespace sim
