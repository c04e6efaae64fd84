/*
 * Sets up the sample-list base first, then runs one refresh from the constructor body.
 */
#include "api/results/LatencyBasicResultHistory.h"

namespace API {

LatencyBasicResultHistory::LatencyBasicResultHistory(Owner& owner)
    : SampleListHistory(owner, "LatencyBasicResultHistory")
{
    RefreshImpl();
}

LatencyBasicResultHistory::~LatencyBasicResultHistory() = default;

} // namespace API
