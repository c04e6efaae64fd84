/*
 * Instantiates the analyser's members once, here where both result classes are complete; other
 * sources link to them.
 */
#include "api/rx/TriggerBasic.h"

#include "api/results/TriggerBasicResultHistory.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

template class RxAnalyser<Detail::TriggerBasicTraits>;

TriggerBasic::TriggerBasic(Owner& port) : RxAnalyser(port) {}

TriggerBasic::~TriggerBasic() = default;

} // namespace API
