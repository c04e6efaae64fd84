/*
 * Instantiates the shared analyser templates for the latency tracker, whose construction adds a
 * range request to the usual creation.
 */
#include "api/hubstead/LatencyDistributionMobile.h"

#include "api/hubstead/Roamling.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

template class TaggedAnalyser<LatencyDistributionMobile, Latency, Korbalux::Communication::Latency::Tracker::Tags>;
template class RxAnalyser<Detail::LatencyDistributionMobileTraits>;

// RangeRead needs the tracker's id, so it runs in the body, once the RxAnalyser base has created
// the tracker.
LatencyDistributionMobile::LatencyDistributionMobile(Roamling& roamling) : RxAnalyser(roamling) { RangeRead(); }

LatencyDistributionMobile::~LatencyDistributionMobile() = default;

const AttributeTable& LatencyDistributionMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AttributesOver(RxAnalyser::DescriptionAttributes());
    return table;
}

} // namespace API
