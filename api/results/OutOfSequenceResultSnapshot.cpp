/*
 * Constructs the snapshot with its owner's history as the fallback source of the interval
 * duration.
 */
#include "api/results/OutOfSequenceResultSnapshot.h"

namespace API {

OutOfSequenceResultSnapshot::OutOfSequenceResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "OutOfSequenceResultSnapshot", IntervalSource::OwnerHistory)
{
}

OutOfSequenceResultSnapshot::~OutOfSequenceResultSnapshot() = default;

} // namespace API
