// The receive results of the latency analysers. Basic: the counters
// ("Latency.Basic.GetCounters", also "/Batch"), the history and its sampling
// settings (see RxResultSampling.h), read from the receive engine's analysers.
//
// An interval sample's frame and invalid counts are the differences of the
// totals at its two ends; its minimum, average, maximum and jitter, which two
// totals cannot give, are those the analyser measured since the sampler took
// the earlier end (LatencyAnalyserObject::sinceBoundary).

#include "communication/ResultRecords.h"
#include "communication/commands/LatencyResults.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/RxResultSampling.h"
#include "sim/rx/LatencyObjects.h"

namespace sim {

namespace {

struct LatencyTotals : ReceiveTally {
    long long invalid = 0;
    rx::LatencyStatistics latency;
    rx::LatencyStatistics sinceBoundary;
};

template <typename Object, typename CounterMap>
struct LatencySampling {
    using Totals = LatencyTotals;
    using Map = CounterMap;

    static Totals totals(const Object& analyser)
    {
        Totals totals;
        static_cast<ReceiveTally&>(totals) = analyser.tally;
        totals.invalid = analyser.invalid();
        totals.latency = analyser.latency;
        totals.sinceBoundary = analyser.sinceBoundary;
        return totals;
    }
    static void startInterval(Object& analyser) { analyser.startInterval(); }
    static Totals minus(const Totals& later, const Totals& earlier)
    {
        Totals between;
        static_cast<ReceiveTally&>(between) = TallyBetween(later, earlier);
        between.invalid = later.invalid - earlier.invalid;
        between.latency = later.sinceBoundary;
        return between;
    }
    static Map counters(const Totals& totals, long long stampNs, long long intervalNs)
    {
        using CounterId = typename Map::key_type;
        Map map;
        PutTally(map, totals, stampNs);
        map[CounterId::PacketCountInvalid] = totals.invalid;
        map[CounterId::IntervalDuration] = intervalNs;
        map[CounterId::MinimumLatency] = totals.latency.minimumNs();
        map[CounterId::AverageLatency] = totals.latency.averageNs();
        map[CounterId::MaximumLatency] = totals.latency.maximumNs();
        map[CounterId::Jitter] = totals.latency.jitterNs();
        return map;
    }
};

struct BasicSampling : LatencySampling<LatencyBasicObject, wire::Latency::Basic::Counters> {
    using Object = LatencyBasicObject;
};

using BasicResults = RxResults<BasicSampling>;

} // namespace

void RegisterLatencyResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::Latency::Basic::Results, BasicResults>(table);
}

} // namespace sim
