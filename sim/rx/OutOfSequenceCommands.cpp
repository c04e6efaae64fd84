// Out-of-sequence analysers of a port: the sequence-number tags of the
// received packets that pass a BPF filter (sim/rx/RxAnalysers.h), read where
// the analyser's tag settings say.

#include "communication/commands/OutOfSequence.h"
#include "sim/rx/RxAnalyserCommands.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

namespace Cmd = wire::OutOfSequence;

struct OutOfSequenceFamily {
    using Create = Cmd::Create;
    using Destroy = Cmd::Destroy;
    using SetFilter = Cmd::SetFilter;
    using ClearCounters = Cmd::ClearCounters;
    using SetTagFormat = Cmd::SetTagFormat;
    using SetTagMetrics = Cmd::SetTagMetrics;
    using SetTagPosition = Cmd::SetTagPosition;
    using SetDefaultTagFormat = Cmd::SetDefaultTagFormat;
    using SetDefaultTagMetrics = Cmd::SetDefaultTagMetrics;
    using SetDefaultTagPosition = Cmd::SetDefaultTagPosition;
    using GetTagFormat = Cmd::GetTagFormat;
    using GetTagMetrics = Cmd::GetTagMetrics;
    using GetTagPosition = Cmd::GetTagPosition;
};

} // namespace

void RegisterOutOfSequenceCommands(CommandTable& table)
{
    RegisterAnalyserCommands<OutOfSequenceFamily, OutOfSequenceObject>(table);
    RegisterTagCommands<OutOfSequenceFamily, OutOfSequenceObject>(table);
}

} // namespace sim
