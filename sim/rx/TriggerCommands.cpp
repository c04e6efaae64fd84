// Basic receive triggers of a port: counters of the received packets that pass
// a BPF filter (sim/rx/RxAnalysers.h).

#include "communication/commands/Trigger.h"
#include "sim/rx/RxAnalyserCommands.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

namespace {

struct TriggerFamily {
    using Create = wire::Trigger::CreateBasic;
    using Destroy = wire::Trigger::Destroy;
    using SetFilter = wire::Trigger::SetFilter;
    using Clear = wire::Trigger::ClearCounters;
};

} // namespace

void RegisterTriggerCommands(CommandTable& table) { RegisterAnalyserCommands<TriggerFamily, TriggerObject>(table); }

} // namespace sim
