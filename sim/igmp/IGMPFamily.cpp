// The IGMP memberships' part of the server beside their commands: the hooks
// that keep a destroyed session's end in its port's history, and which IPv4
// multicast streams a port takes in (sim/multicast/MulticastEngine.h).

#include "sim/SimFamilies.h"
#include "sim/igmp/IGMPSim.h"
#include "sim/multicast/MulticastEngine.h"

namespace sim {

SimFamily IGMPFamily() { return MulticastEngine<IGMPSim>::Registration(); }

} // namespace sim
