/*
 * Sets up the shared counter snapshot with the owner's history as interval source.
 */
#include "api/results/FrameResultSnapshot.h"

namespace API {

FrameResultSnapshot::FrameResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "FrameResultSnapshot", IntervalSource::OwnerHistory)
{
}

FrameResultSnapshot::~FrameResultSnapshot() = default;

} // namespace API
