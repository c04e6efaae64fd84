// Commands on one traffic interface.

#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"

namespace sim {

void RegisterInterfaceCommands(CommandTable& table)
{
    table.addOn<wire::Interface::GetSwitchId, InterfaceObject>(
        [](CommandContext&, const InterfaceObject& interface) { return interface.switchId; });
    table.addOn<wire::Interface::GetSpeed, InterfaceObject>(
        [](CommandContext&, const InterfaceObject& interface) { return interface.speedBps; });
}

} // namespace sim
