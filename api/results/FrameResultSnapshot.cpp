#include "api/hubstead/FrameMobile.h"
#include "api/results/FrameResultSnapshot.h"

#include "api/frame/Frame.h"
#include "api/results/FrameResultHistory.h"

namespace API {

FrameResultSnapshot::FrameResultSnapshot(Frame& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "FrameResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<Frame>)
{
}

FrameResultSnapshot::FrameResultSnapshot(FrameMobile& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "FrameResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<FrameMobile>)
{
}

FrameResultSnapshot::~FrameResultSnapshot() = default;

} // namespace API
