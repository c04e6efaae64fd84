/*
 * Constructs a basic trigger's snapshot, with the owner's history as fallback for the interval
 * duration.
 */
#include "api/results/TriggerBasicResultSnapshot.h"

namespace API {

TriggerBasicResultSnapshot::TriggerBasicResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "TriggerBasicResult", IntervalSource::OwnerHistory)
{
}

TriggerBasicResultSnapshot::~TriggerBasicResultSnapshot() = default;

} // namespace API
