// The multicast-membership families' part of the server's start: the hooks
// that keep a destroyed session's end in its port's history
// (sim/multicast/MulticastEngine.h).

#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/igmp/IGMPSim.h"
#include "sim/mld/MLDSim.h"
#include "sim/multicast/MulticastEngine.h"

namespace sim {

SimFamily MulticastFamily()
{
    SimFamily family;
    family.start = [](SimState& state, const SimConfig&) {
        MulticastEngine<IGMPSim>::AttachHooks(state);
        MulticastEngine<MLDSim>::AttachHooks(state);
    };
    return family;
}

} // namespace sim
