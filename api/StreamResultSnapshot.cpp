/*
 * Binds the shared counter snapshot to one stream. The interval callback holds the stream by
 * reference, so it may run only while the stream exists.
 */
#include "api/StreamResultSnapshot.h"

#include "api/Stream.h"
#include "api/StreamResultHistory.h"

namespace API {

StreamResultSnapshot::StreamResultSnapshot(Stream& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "StreamResultSnapshot", owner.getClient(),
                            owner.getRemoteId(),
                            [&owner] { return owner.ResultHistoryGet()->SamplingIntervalDurationGet(); })
{
}

StreamResultSnapshot::~StreamResultSnapshot() = default;

} // namespace API
