// The RTP part of the simulator: no configuration lines of its own (the link
// and the seed are the traffic engine's); its state is the RTP network, whose
// reports the traffic engine brings up to date as its clock moves, before it
// hands out the frames captures watch.

#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/rtp/RtpNetwork.h"

namespace sim {

SimFamily RtpFamily()
{
    SimFamily family;
    family.start = [](SimState& state, const SimConfig&) {
        RtpNetwork& network = state.families().emplace<RtpNetwork>(state);
        // Reports go every few seconds on their own.
        state.traffic().addScheduledSender([&network](long long untilNs) {
            network.catchUp(untilNs);
            return network.nextReportNs();
        });
    };
    return family;
}

} // namespace sim
