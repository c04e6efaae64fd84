/*
 * Binds the shared counter snapshot to one frame. The sampling interval is asked through the
 * frame's history whenever the callback runs, not at construction.
 */
#include "api/FrameResultSnapshot.h"

#include "api/Frame.h"
#include "api/FrameResultHistory.h"

namespace API {

FrameResultSnapshot::FrameResultSnapshot(Frame& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "FrameResultSnapshot", owner.getClient(),
                            owner.getRemoteId(),
                            [&owner] { return owner.ResultHistoryGet()->SamplingIntervalDurationGet(); })
{
}

FrameResultSnapshot::~FrameResultSnapshot() = default;

} // namespace API
