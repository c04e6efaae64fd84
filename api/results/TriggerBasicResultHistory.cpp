#include "api/hubstead/TriggerBasicMobile.h"
#include "api/results/TriggerBasicResultHistory.h"

#include "api/rx/TriggerBasic.h"

namespace API {

TriggerBasicResultHistory::TriggerBasicResultHistory(TriggerBasic& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "TriggerBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

TriggerBasicResultHistory::TriggerBasicResultHistory(TriggerBasicMobile& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "TriggerBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

TriggerBasicResultHistory::~TriggerBasicResultHistory() = default;

} // namespace API
