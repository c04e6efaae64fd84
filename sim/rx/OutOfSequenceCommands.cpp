// Out-of-sequence analysers of a port: the sequence-number tags of the
// received packets that pass a BPF filter (sim/rx/RxAnalysers.h), read where
// the analyser's tag settings say.

#include "communication/commands/OutOfSequence.h"
#include "sim/rx/RxAnalyserCommands.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

struct OutOfSequenceFamily {
    using Create = wire::OutOfSequence::Create;
    using Destroy = wire::OutOfSequence::Destroy;
    using SetFilter = wire::OutOfSequence::SetFilter;
    using Clear = wire::OutOfSequence::ClearCounters;
    using Tags = wire::OutOfSequence::Tags;
};

} // namespace

void RegisterOutOfSequenceCommands(CommandTable& table)
{
    RegisterAnalyserCommands<OutOfSequenceFamily, OutOfSequenceObject>(table);
}

} // namespace sim
