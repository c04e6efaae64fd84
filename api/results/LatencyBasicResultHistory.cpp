#include "api/hubstead/LatencyBasicMobile.h"
#include "api/results/LatencyBasicResultHistory.h"

#include "api/rx/LatencyBasic.h"

namespace API {

LatencyBasicResultHistory::LatencyBasicResultHistory(LatencyBasic& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "LatencyBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

LatencyBasicResultHistory::LatencyBasicResultHistory(LatencyBasicMobile& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "LatencyBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

LatencyBasicResultHistory::~LatencyBasicResultHistory() = default;

} // namespace API
