// The IGMP memberships of the ports' IPv4 protocols (sim/igmp/IGMPSim.h), on
// the multicast-membership handlers (sim/multicast/MulticastHandlers.h), and
// their test controls "Sim.IGMP.Query" and "Sim.IGMP.Memberships"
// (sim/multicast/MulticastControls.h).

#include "sim/handlers/CommandFamilies.h"
#include "sim/igmp/IGMPSim.h"
#include "sim/multicast/MulticastControls.h"
#include "sim/multicast/MulticastHandlers.h"

namespace sim {

void RegisterIGMPCommands(CommandTable& table) { MulticastHandlers<IGMPSim>::Register(table); }

void RegisterIGMPControlCommands(CommandTable& table) { RegisterMulticastControls<IGMPSim>(table, "IGMP"); }

} // namespace sim
