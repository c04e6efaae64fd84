/*
 * Answers packet counts per frame size from the map in the held record, and the total from the
 * shared counter base.
 */
#include "api/results/FrameSizeModifierResultSnapshot.h"

namespace API {

FrameSizeModifierResultSnapshot::FrameSizeModifierResultSnapshot(Owner& modifier)
    : CounterResultSnapshot(modifier, "FrameSizeModifierResult", IntervalSource::OwnerHistory)
{
}

FrameSizeModifierResultSnapshot::~FrameSizeModifierResultSnapshot() = default;

long long FrameSizeModifierResultSnapshot::PacketCountGet() const { return CounterResultSnapshot::PacketCountGet(); }

long long FrameSizeModifierResultSnapshot::PacketCountGet(int size) const
{
    const auto& perSize = RecordGet().packetsPerFrameSize;
    const auto found = perSize.find(size);
    // A size missing from the map counts as zero, not as an error: with only 64 mapped to 10, size
    // 64 gives 10 and 65 gives 0.
    return found == perSize.end() ? 0 : found->second;
}

long long FrameSizeModifierResultSnapshot::PacketCountBelowMinimumGet() const { return 0; }
long long FrameSizeModifierResultSnapshot::PacketCountAboveMaximumGet() const { return 0; }

} // namespace API
