/*
 * Instantiates the shared analyser templates for basic latency once, with the result classes
 * included; the header's extern declarations rely on it.
 */
#include "api/rx/LatencyBasic.h"

#include "api/results/LatencyBasicResultHistory.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

template class TaggedAnalyser<LatencyBasic, Latency, Korbalux::Communication::Latency::Basic::Tags>;
template class RxAnalyser<Detail::LatencyBasicTraits>;

LatencyBasic::LatencyBasic(Owner& port) : RxAnalyser(port) {}

LatencyBasic::~LatencyBasic() = default;

} // namespace API
