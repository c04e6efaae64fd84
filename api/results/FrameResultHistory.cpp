#include "api/hubstead/FrameMobile.h"
#include "api/results/FrameResultHistory.h"

#include "api/frame/Frame.h"

namespace API {

FrameResultHistory::FrameResultHistory(Frame& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "FrameResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

FrameResultHistory::FrameResultHistory(FrameMobile& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "FrameResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

FrameResultHistory::~FrameResultHistory() = default;

} // namespace API
