/*
 * Compiles the shared analyser code for the basic trigger of a Roamling and adds its attribute
 * table.
 */
#include "api/hubstead/TriggerBasicMobile.h"

#include "api/hubstead/Roamling.h"
#include "api/results/TriggerBasicResultHistory.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "api/rx/RxAnalyserImpl.h"

namespace API {

// Pairs with the header's extern template declaration, which keeps other sources from
// instantiating it.
template class RxAnalyser<Detail::TriggerBasicMobileTraits>;

TriggerBasicMobile::TriggerBasicMobile(Roamling& roamling) : RxAnalyser(roamling) {}

TriggerBasicMobile::~TriggerBasicMobile() = default;

const AttributeTable& TriggerBasicMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AttributesOver(RxAnalyser::DescriptionAttributes());
    return table;
}

} // namespace API
