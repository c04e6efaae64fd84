// Commands on one traffic interface.

#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"

namespace sim {

// Both commands answer straight from a field of the interface object, named by its member pointer;
// no setter is registered for either.
void RegisterInterfaceCommands(CommandTable& table)
{
    table.addFieldGet<wire::Interface::GetSwitchId, InterfaceObject>(&InterfaceObject::switchId);
    table.addFieldGet<wire::Interface::GetSpeed, InterfaceObject>(&InterfaceObject::speedBps);
}

} // namespace sim
