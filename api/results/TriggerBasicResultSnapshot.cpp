#include "api/hubstead/TriggerBasicMobile.h"
#include "api/results/TriggerBasicResultSnapshot.h"

#include "api/results/TriggerBasicResultHistory.h"
#include "api/rx/TriggerBasic.h"

namespace API {

TriggerBasicResultSnapshot::TriggerBasicResultSnapshot(TriggerBasic& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "TriggerBasicResult", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<TriggerBasic>)
{
}

TriggerBasicResultSnapshot::TriggerBasicResultSnapshot(TriggerBasicMobile& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "TriggerBasicResult", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<TriggerBasicMobile>)
{
}

TriggerBasicResultSnapshot::~TriggerBasicResultSnapshot() = default;

} // namespace API
