// Size-distribution triggers of a port: the received packets that pass a BPF
// filter, counted in total and per size (sim/rx/RxAnalysers.h).

#include "communication/commands/SizeDistribution.h"
#include "sim/rx/RxAnalyserCommands.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

struct SizeDistributionFamily {
    using Create = wire::SizeDistribution::Create;
    using Destroy = wire::SizeDistribution::Destroy;
    using SetFilter = wire::SizeDistribution::SetFilter;
    using Clear = wire::SizeDistribution::ClearCounters;
};

} // namespace

void RegisterSizeDistributionCommands(CommandTable& table)
{
    RegisterAnalyserCommands<SizeDistributionFamily, SizeDistributionObject>(table);
}

} // namespace sim
