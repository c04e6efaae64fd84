/*
 * Hands one basic trigger sample to the shared counter base.
 */
#include "api/results/TriggerBasicResultData.h"

#include "api/results/TriggerBasicResultHistory.h"

namespace API {

// The object name passed on is "TriggerBasicResult", the same one the trigger's snapshot uses, not
// the class name.
TriggerBasicResultData::TriggerBasicResultData(TriggerBasicResultHistory& history,
                                               const Korbalux::Communication::Trigger::Counters& counters,
                                               ResultDataType type)
    : CounterResultData(history, counters, type, "TriggerBasicResult")
{
}

TriggerBasicResultData::~TriggerBasicResultData() = default;

} // namespace API
