/*
 * Works out when the messages of an unanswered exchange would go by adding up timeouts, without
 * waiting or reading a clock. Doubling from 1 s with a 4 s cap gives offsets 0, 1, 3, 7 and 11 s;
 * a 10 s duration limit stops it after the fourth.
 */
#include "sim/dhcp/Retransmission.h"

#include <algorithm>
#include <limits>

namespace sim {

UnansweredStage RunUnansweredStage(const StageLimits& limits,
                                   Korbalux::Communication::DHCP::RetransmissionPolicy policy,
                                   std::vector<long long>* offsetsNs)
{
    constexpr long long kNever = std::numeric_limits<long long>::max();
    UnansweredStage stage{1, 0};
    if (offsetsNs != nullptr) {
        offsetsNs->assign(1, 0);
    }
    long long timeoutNs = limits.initialTimeoutNs;
    const long long retriesAllowed = limits.maxRetries ? *limits.maxRetries : kNever;
    // The first message is no retry, so a limit of 0 sends just that one.
    while (stage.transmissions - 1 < retriesAllowed && stage.transmissions < kMaxSimulatedTransmissions) {
        // Saturating: a long run of doublings must not wrap around.
        const long long nextNs = stage.lastOffsetNs > kNever - timeoutNs ? kNever : stage.lastOffsetNs + timeoutNs;
        if (limits.maxDurationNs > 0 && nextNs >= limits.maxDurationNs) {
            break;
        }
        stage.lastOffsetNs = nextNs;
        ++stage.transmissions;
        if (offsetsNs != nullptr) {
            offsetsNs->push_back(nextNs);
        }
        if (policy == Korbalux::Communication::DHCP::RetransmissionPolicy::RfcSuggested) {
            // Compared with half the maximum before doubling, since signed overflow is undefined.
            timeoutNs = timeoutNs > kNever / 2 ? kNever : timeoutNs * 2;
            if (limits.maxTimeoutNs > 0) {
                timeoutNs = std::min(timeoutNs, limits.maxTimeoutNs);
            }
        }
    }
    return stage;
}

} // namespace sim
