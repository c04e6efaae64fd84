// The MLD listener sessions of the ports' IPv6 protocols (sim/mld/MLDSim.h),
// on the multicast-membership handlers (sim/multicast/MulticastHandlers.h),
// and their test controls "Sim.MLD.Query" and "Sim.MLD.Memberships"
// (sim/multicast/MulticastControls.h).

#include "sim/handlers/CommandFamilies.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastControls.h"
#include "sim/multicast/MulticastHandlers.h"

namespace sim {

void RegisterMLDCommands(CommandTable& table) { MulticastHandlers<MLDSim>::Register(table); }

void RegisterMLDControlCommands(CommandTable& table) { RegisterMulticastControls<MLDSim>(table, "MLD"); }

} // namespace sim
