// The RTP part of the simulator: no configuration lines of its own (the link
// and the seed are the traffic engine's); its state is the RTP network.

#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/rtp/RtpNetwork.h"

namespace sim {

SimFamily RtpFamily()
{
    SimFamily family;
    family.start = [](SimState& state, const SimConfig&) { state.families().emplace<RtpNetwork>(state); };
    return family;
}

} // namespace sim
