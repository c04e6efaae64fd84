// The commands of the analysers of sim/rx/RxAnalysers.h, one family each: basic
// receive triggers and size-distribution triggers (counters of the received
// packets that pass a BPF filter, the latter per size too) and out-of-sequence
// analysers (the sequence-number tags of those packets, read where the
// analyser's tag settings say).

#include "sim/rx/RxAnalyserCommands.h"

#include "communication/commands/OutOfSequence.h"
#include "communication/commands/SizeDistribution.h"
#include "communication/commands/Trigger.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

struct TriggerFamily {
    using Create = wire::Trigger::CreateBasic;
    using Destroy = wire::Trigger::Destroy;
    using SetFilter = wire::Trigger::SetFilter;
    using Clear = wire::Trigger::ClearCounters;
};

struct SizeDistributionFamily {
    using Create = wire::SizeDistribution::Create;
    using Destroy = wire::SizeDistribution::Destroy;
    using SetFilter = wire::SizeDistribution::SetFilter;
    using Clear = wire::SizeDistribution::ClearCounters;
};

struct OutOfSequenceFamily {
    using Create = wire::OutOfSequence::Create;
    using Destroy = wire::OutOfSequence::Destroy;
    using SetFilter = wire::OutOfSequence::SetFilter;
    using Clear = wire::OutOfSequence::ClearCounters;
    using Tags = wire::OutOfSequence::Tags;
    static void clear(CommandContext& context, OutOfSequenceObject& analyser)
    {
        analyser.clear();
        analyser.countingSinceNs = context.state.clock().nowNs();
    }
};

} // namespace

void RegisterTriggerCommands(CommandTable& table) { RegisterAnalyserCommands<TriggerFamily, TriggerObject>(table); }

void RegisterSizeDistributionCommands(CommandTable& table)
{
    RegisterAnalyserCommands<SizeDistributionFamily, SizeDistributionObject>(table);
}

void RegisterOutOfSequenceCommands(CommandTable& table)
{
    RegisterAnalyserCommands<OutOfSequenceFamily, OutOfSequenceObject>(table);
}

} // namespace sim
