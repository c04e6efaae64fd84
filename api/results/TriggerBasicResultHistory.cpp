/*
 * Constructs a basic trigger's history.
 */
#include "api/results/TriggerBasicResultHistory.h"

namespace API {

TriggerBasicResultHistory::TriggerBasicResultHistory(Owner& owner)
    : SampleListHistory(owner, "TriggerBasicResultHistory")
{
    // A throw here ends construction, so no history exists without a completed first refresh.
    RefreshImpl();
}

TriggerBasicResultHistory::~TriggerBasicResultHistory() = default;

} // namespace API
