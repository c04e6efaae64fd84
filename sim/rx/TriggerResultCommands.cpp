// The receive results of the triggers: a basic trigger's counters
// ("Trigger.GetCounters"), its history and sampling settings (see
// RxResultSampling.h), and a size-distribution trigger's counters with the
// packets per frame size ("SizeDistribution.GetCounters"), each also as
// "/Batch", read from the receive engine's analysers.

#include "communication/ResultRecords.h"
#include "communication/commands/SizeDistributionResults.h"
#include "communication/commands/TriggerResults.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/RxResultSampling.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

struct TriggerSampling {
    using Object = TriggerObject;
    using Totals = ReceiveTally;
    using Map = wire::Trigger::Counters;

    static Totals totals(const Object& trigger) { return trigger.tally(); }
    static Totals minus(const Totals& later, const Totals& earlier) { return TallyBetween(later, earlier); }
    static Map counters(const Totals& tally, long long stampNs, long long intervalNs)
    {
        Map map;
        PutTally(map, tally, stampNs);
        map[Map::key_type::IntervalDuration] = intervalNs;
        return map;
    }
};

using TriggerResults = RxResults<TriggerSampling>;

// Every size is told apart, so nothing falls below or above the range.
wire::SizeDistribution::SizeDistributionCounters SizeCounters(const SizeDistributionObject& trigger, long long nowNs)
{
    using CounterId = wire::SizeDistribution::CounterId;
    wire::SizeDistribution::SizeDistributionCounters record;
    record.refreshTimestamp = nowNs;
    PutTally(record.counters, trigger.tally(), nowNs);
    record.counters[CounterId::PacketCountBelowMinimum] = 0;
    record.counters[CounterId::PacketCountAboveMaximum] = 0;
    for (const auto& [size, packets] : trigger.sizes()) {
        record.packetsPerFrameSize[static_cast<int>(size)] = packets;
    }
    return record;
}

} // namespace

void RegisterTriggerResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Trigger::Results, TriggerResults>(table);
    table.addBatched<wire::SizeDistribution::GetCounters>([](CommandContext& context, const RemoteId& id) {
        return SizeCounters(context.state.objects().get<SizeDistributionObject>(id), context.state.clock().nowNs());
    });
    table.changeNoFigure<wire::SizeDistribution::GetCounters>();
}

} // namespace sim
