#include "api/hubstead/StreamMobile.h"
#include "api/results/StreamResultSnapshot.h"

#include "api/results/StreamResultHistory.h"
#include "api/stream/Stream.h"

namespace API {

StreamResultSnapshot::StreamResultSnapshot(Stream& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "StreamResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<Stream>)
{
}

StreamResultSnapshot::StreamResultSnapshot(StreamMobile& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "StreamResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<StreamMobile>)
{
}

StreamResultSnapshot::~StreamResultSnapshot() = default;

} // namespace API
