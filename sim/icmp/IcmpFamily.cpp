// The echo sessions' part of the simulator beside their commands: their loops
// send on their own schedule, so the traffic engine brings them up to date
// as its clock moves, before it hands out the frames captures and packet
// dumps watch.

#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/icmp/EchoNetwork.h"

namespace sim {

SimFamily IcmpFamily()
{
    SimFamily family;
    family.start = [](SimState& state, const SimConfig&) {
        state.traffic().addScheduledSender([&state](long long untilNs) { return CatchUpEchoLoops(state, untilNs); },
                                           [&state](long long atNs) { return EchoLoopFramesDue(state, atNs); });
    };
    return family;
}

} // namespace sim
