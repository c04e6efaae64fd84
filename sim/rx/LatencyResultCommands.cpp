// The receive results of the latency analysers. Basic: the counters
// ("Latency.Basic.GetCounters", also "/Batch"), the history and its sampling
// settings (see RxResultSampling.h and LatencySampling.h), read from the
// receive engine's analysers.

#include "communication/ResultRecords.h"
#include "communication/commands/LatencyResults.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/LatencySampling.h"
#include "sim/rx/RxResultSampling.h"

namespace sim {

namespace {

struct BasicSampling : LatencySampling<LatencyBasicObject> {
    using Object = LatencyBasicObject;
    using Totals = LatencyTotals;
    using Map = wire::Latency::Basic::Counters;

    static Totals totals(const Object& analyser) { return latencyTotals(analyser); }
    static Totals minus(const Totals& later, const Totals& earlier) { return latencyBetween(later, earlier); }
    static Map counters(const Totals& totals, long long stampNs, long long intervalNs)
    {
        using CounterId = Map::key_type;
        Map map;
        PutTally(map, totals, stampNs);
        map[CounterId::PacketCountInvalid] = totals.invalid;
        map[CounterId::IntervalDuration] = intervalNs;
        putLatency(map, totals.latency);
        return map;
    }
};

using BasicResults = RxResults<BasicSampling>;

} // namespace

void RegisterLatencyResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Latency::Basic::Results, BasicResults>(table);
}

} // namespace sim
