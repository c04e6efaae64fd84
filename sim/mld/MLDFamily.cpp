// The MLD listener sessions' part of the server beside their commands: the
// hooks that keep a destroyed session's end in its port's history, and which
// IPv6 multicast streams a port takes in (sim/multicast/MulticastEngine.h).

#include "sim/SimFamilies.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastEngine.h"

namespace sim {

SimFamily MLDFamily() { return MulticastEngine<MLDSim>::Registration(); }

} // namespace sim
