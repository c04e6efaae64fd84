// The receive results of the out-of-sequence analysers: the counters
// ("OutOfSequence.GetCounters", also "/Batch"), the history and its sampling
// settings (see RxResultSampling.h), read from the receive engine's analysers.

#include "communication/ResultRecords.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/RxResultSampling.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

// Holds either the totals since counting began or, as minus builds it, the difference of two such
// totals; sinceStart tells the two apart.
struct SequenceTotals : ReceiveTally {
    SequenceCounts sequence;
    // The biggest gap of an interval is not known from two totals.
    bool sinceStart = true;
};

// Plugs the analyser into RxResults, which takes totals at each interval boundary, subtracts
// neighbours with minus and turns either kind into wire counters.
struct OutOfSequenceSampling {
    using Object = OutOfSequenceObject;
    using Totals = SequenceTotals;
    using Map = wire::OutOfSequence::Counters;

    static Totals totals(const Object& analyser)
    {
        Totals totals;
        // Assigns just the base part, since tally() knows nothing of the sequence counts; those
        // are copied on their own below.
        static_cast<ReceiveTally&>(totals) = analyser.tally();
        totals.sequence = analyser.sequence();
        return totals;
    }
    // The order of the arguments matters: later must have been taken at the end of the interval
    // that earlier opened, because TallyBetween takes first time and sizes from later. With 7 out
    // of sequence later and 5 earlier, the interval counts 2.
    static Totals minus(const Totals& later, const Totals& earlier)
    {
        Totals between;
        static_cast<ReceiveTally&>(between) = TallyBetween(later, earlier);
        between.sequence.outOfSequence = later.sequence.outOfSequence - earlier.sequence.outOfSequence;
        between.sequence.invalid = later.sequence.invalid - earlier.sequence.invalid;
        between.sequence.missing = later.sequence.missing - earlier.sequence.missing;
        between.sinceStart = false;
        return between;
    }
    static Map counters(const Totals& totals, long long stampNs, long long intervalNs)
    {
        using CounterId = Map::key_type;
        Map map;
        PutTally(map, totals, stampNs);
        map[CounterId::OutOfSequenceCount] = totals.sequence.outOfSequence;
        map[CounterId::InvalidSequenceCount] = totals.sequence.invalid;
        map[CounterId::IntervalDuration] = intervalNs;
        map[CounterId::MissingPacketCount] = totals.sequence.missing;
        // An interval's map lacks this key altogether, so a reader cannot mistake an unknown gap
        // for a gap of zero.
        if (totals.sinceStart)
            map[CounterId::BiggestSequenceGap] = totals.sequence.biggestGap;
        return map;
    }
};

using OutOfSequenceResults = RxResults<OutOfSequenceSampling>;

} // namespace

void RegisterOutOfSequenceResultCommands(CommandTable& table)
{
    RegisterSampledResults<wire::OutOfSequence::Results, OutOfSequenceResults>(table);
}

} // namespace sim
