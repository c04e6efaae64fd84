#include "sim/http/HttpFlowCohorts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sim/traffic/Arithmetic.h"

namespace sim {

using traffic::Clamp;
using traffic::Wide;

namespace {

// The waves a flow begins one by one before it groups them.
constexpr long long kExactWaves = 16;

} // namespace

std::vector<FlowCohort> FlowCohorts(const FlowSettings& settings, long long startNs, const TcpPathPlan& plan,
                                    long long connectionsLeft)
{
    constexpr long long kNoLimit = std::numeric_limits<long long>::max();
    const long long slots = std::max<long long>(1, settings.concurrency);
    const long long perWave = std::max<long long>(1, settings.connectionAttempts);
    const long long waves = (slots + perWave - 1) / perWave;
    // Every slot's share of the connection limit: one more for the first `extra`.
    const bool limited = connectionsLeft >= 0;
    const long long share = limited ? connectionsLeft / slots : kNoLimit;
    const long long extra = limited ? connectionsLeft % slots : 0;
    std::vector<FlowCohort> made;
    long long group = 0;
    for (long long firstWave = 0; firstWave < waves; ++group) {
        // The first waves one by one, then groups twice as long each time.
        const long long length = group < kExactWaves ? 1 : 1LL << std::min(62LL, group - kExactWaves);
        const long long endWave = std::min(waves, Clamp(Wide(firstWave) + length));
        const long long firstSlot = Clamp(Wide(firstWave) * perWave);
        const long long endSlot = std::min(slots, Clamp(Wide(endWave) * perWave));
        // The group's slots begin as its last wave would: never more at once
        // than the attempt limit allows.
        const long long groupStartNs = Clamp(Wide(startNs) + plan.resolveNs + Wide(endWave - 1) * 2 * plan.oneWayNs);
        const auto add = [&](long long from, long long to, long long cap) {
            if (to > from && cap > 0) {
                made.push_back({to - from, groupStartNs, cap, group});
            }
        };
        add(firstSlot, std::min(endSlot, std::max(firstSlot, extra)), share == kNoLimit ? share : share + 1);
        add(std::max(firstSlot, extra), endSlot, share);
        firstWave = endWave;
    }
    return made;
}

SegmentStream FlowSlotStream(const SegmentStream& flow, long long group)
{
    SegmentStream stream = flow;
    stream.key = traffic::Mix(stream.key ^ traffic::Mix(static_cast<std::uint64_t>(group) + 1));
    return stream;
}

} // namespace sim
