/*
 * Ties an out-of-sequence analyser to the shared sample-list base and fills the lists once on
 * construction. It also supplies its own attribute table in place of the sample list's.
 */
#include "api/results/OutOfSequenceResultHistory.h"

#include "api/rx/OutOfSequence.h"

namespace API {

OutOfSequenceResultHistory::OutOfSequenceResultHistory(OutOfSequence& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "OutOfSequenceBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    // Runs once the base is complete; if it throws, no history object comes into being.
    RefreshImpl();
}

OutOfSequenceResultHistory::~OutOfSequenceResultHistory() = default;

// The table is built at the first call and shared by all histories, so its entries read from the
// object passed to them.
const AttributeTable& OutOfSequenceResultHistory::DescriptionAttributes() const
{
    // Built on the refreshable result's table, not the sample list's: this
    // history names its interval "Sampling.Duration" only.
    static const AttributeTable table =
        AbstractRefreshableResult::DescriptionAttributes().With<OutOfSequenceResultHistory>({
            {"Refresh.Timestamp", [](const OutOfSequenceResultHistory& self) { return self.RefreshTimestampGet(); }},
            {"Sampling.Duration",
             [](const OutOfSequenceResultHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
            {"Sampling.BufferLength", &OutOfSequenceResultHistory::SamplingBufferLengthGet},
        });
    return table;
}

} // namespace API
