#include "api/results/FrameSizeModifierResultSnapshot.h"

#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifier.h"
#include "api/results/FrameResultHistory.h"

namespace API {

FrameSizeModifierResultSnapshot::FrameSizeModifierResultSnapshot(FrameSizeModifier& modifier)
    : CounterResultSnapshot(modifier, "FrameSizeModifierResult", modifier.FrameGet()->getClient(),
                            modifier.FrameGet()->getRemoteId(), [](AbstractObject& owner, const Map& counters) {
                                const auto* history =
                                    static_cast<FrameSizeModifier&>(owner).FrameGet()->ResultHistoryGet();
                                RequireRoom(counters);
                                return history->SamplingIntervalDurationGet();
                            })
{
}

FrameSizeModifierResultSnapshot::~FrameSizeModifierResultSnapshot() = default;

long long FrameSizeModifierResultSnapshot::PacketCountGet() const { return CounterResultSnapshot::PacketCountGet(); }

long long FrameSizeModifierResultSnapshot::PacketCountGet(int size) const
{
    const auto& perSize = RecordGet().packetsPerFrameSize;
    const auto found = perSize.find(size);
    return found == perSize.end() ? 0 : found->second;
}

long long FrameSizeModifierResultSnapshot::PacketCountBelowMinimumGet() const { return 0; }
long long FrameSizeModifierResultSnapshot::PacketCountAboveMaximumGet() const { return 0; }

} // namespace API
