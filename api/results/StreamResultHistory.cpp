#include "api/hubstead/StreamMobile.h"
#include "api/results/StreamResultHistory.h"

#include "api/stream/Stream.h"

namespace API {

StreamResultHistory::StreamResultHistory(Stream& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "StreamResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

StreamResultHistory::StreamResultHistory(StreamMobile& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "StreamResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

StreamResultHistory::~StreamResultHistory() = default;

} // namespace API
