/*
 * Compiles the shared analyser templates for the basic latency traits and adds the class's few own
 * members; creation, results and teardown come from RxAnalyser.
 */
#include "api/hubstead/LatencyBasicMobile.h"

#include "api/hubstead/Roamling.h"
#include "api/results/LatencyBasicResultHistory.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

// Matches the header's extern template declarations: other sources rely on these instantiations
// when linking.
template class TaggedAnalyser<LatencyBasicMobile, Latency, Korbalux::Communication::Latency::Basic::Tags>;
template class RxAnalyser<Detail::LatencyBasicMobileTraits>;

LatencyBasicMobile::LatencyBasicMobile(Roamling& roamling) : RxAnalyser(roamling) {}

LatencyBasicMobile::~LatencyBasicMobile() = default;

const AttributeTable& LatencyBasicMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AttributesOver(RxAnalyser::DescriptionAttributes());
    return table;
}

} // namespace API
