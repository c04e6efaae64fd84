/*
 * Answers packet counts from the last record of a size-distribution trigger. The two out-of-range
 * counts are read from the counters by id, while the count for one size is looked up in the
 * record's per-size map.
 */
#include "api/results/TriggerSizeDistributionResultSnapshot.h"

namespace API {

namespace {
using SizeCounterId = Korbalux::Communication::SizeDistribution::CounterId;
} // namespace

// The record is the only source of an interval duration here, because this trigger has no history
// to ask.
TriggerSizeDistributionResultSnapshot::TriggerSizeDistributionResultSnapshot(Owner& owner)
    : CounterResultSnapshot(owner, "TriggerSizeDistributionResult", IntervalSource::Record)
{
}

TriggerSizeDistributionResultSnapshot::~TriggerSizeDistributionResultSnapshot() = default;

bool TriggerSizeDistributionResultSnapshot::Initialize() { return CounterResultSnapshot::Initialize(); }

const AttributeTable& TriggerSizeDistributionResultSnapshot::DescriptionAttributes() const
{
    static const AttributeTable table =
        CounterResultSnapshot::DescriptionAttributes().With<TriggerSizeDistributionResultSnapshot>({
            {"PacketCount.BelowMinimum", &TriggerSizeDistributionResultSnapshot::PacketCountBelowMinimumGet},
            {"PacketCount.AboveMaximum", &TriggerSizeDistributionResultSnapshot::PacketCountAboveMaximumGet},
        });
    return table;
}

long long TriggerSizeDistributionResultSnapshot::PacketCountGet() const
{
    // The qualified name calls the base version directly; an unqualified call would recurse into
    // this override.
    return CounterResultSnapshot::PacketCountGet();
}

long long TriggerSizeDistributionResultSnapshot::PacketCountGet(int size) const
{
    const auto& perSize = RecordGet().packetsPerFrameSize;
    // The lookup leaves the record unchanged and adds no entry for a missing size. With only 64 ->
    // 10 listed, size 64 gives 10 and size 65 gives 0.
    const auto found = perSize.find(size);
    return found == perSize.end() ? 0 : found->second;
}

long long TriggerSizeDistributionResultSnapshot::PacketCountBelowMinimumGet() const
{
    return GetCounter(Counters(), SizeCounterId::PacketCountBelowMinimum);
}

long long TriggerSizeDistributionResultSnapshot::PacketCountAboveMaximumGet() const
{
    return GetCounter(Counters(), SizeCounterId::PacketCountAboveMaximum);
}

} // namespace API
