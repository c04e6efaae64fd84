/*
 * Passes the owner, a name and IntervalSource::Record to CounterResultSnapshot; the class declares
 * no state itself.
 */
#include "api/results/LatencyBasicResultSnapshot.h"

namespace API {

LatencyBasicResultSnapshot::LatencyBasicResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "LatencyBasicResultSnapshot", IntervalSource::Record)
{
}

LatencyBasicResultSnapshot::~LatencyBasicResultSnapshot() = default;

} // namespace API
