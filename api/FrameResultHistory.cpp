/*
 * Binds the shared sample-list history to one frame's client and id, then refreshes it while being
 * constructed.
 */
#include "api/FrameResultHistory.h"

#include "api/Frame.h"

namespace API {

FrameResultHistory::FrameResultHistory(Frame& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "FrameResultHistory", owner.getClient(), owner.getRemoteId())
{
    RefreshImpl();
}

FrameResultHistory::~FrameResultHistory() = default;

} // namespace API
