/*
 * Constructs a stream's counter snapshot, with the owner's history as fallback for the interval
 * duration.
 */
#include "api/results/StreamResultSnapshot.h"

namespace API {

StreamResultSnapshot::StreamResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "StreamResultSnapshot", IntervalSource::OwnerHistory)
{
}

StreamResultSnapshot::~StreamResultSnapshot() = default;

} // namespace API
