#include "api/hubstead/LatencyBasicMobile.h"
#include "api/results/LatencyBasicResultSnapshot.h"

#include "api/rx/LatencyBasic.h"

namespace API {

LatencyBasicResultSnapshot::LatencyBasicResultSnapshot(LatencyBasic& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "LatencyBasicResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), nullptr)
{
}

LatencyBasicResultSnapshot::LatencyBasicResultSnapshot(LatencyBasicMobile& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "LatencyBasicResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), nullptr)
{
}

LatencyBasicResultSnapshot::~LatencyBasicResultSnapshot() = default;

} // namespace API
