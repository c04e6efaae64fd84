/*
 * Instantiates the size-distribution trigger's analyser members once, with the snapshot, the one
 * result class included here, complete.
 */
#include "api/rx/TriggerSizeDistribution.h"

#include "api/results/TriggerSizeDistributionResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

template class RxAnalyser<Detail::TriggerSizeDistributionTraits>;

TriggerSizeDistribution::TriggerSizeDistribution(Owner& port) : RxAnalyser(port) {}

TriggerSizeDistribution::~TriggerSizeDistribution() = default;

} // namespace API
