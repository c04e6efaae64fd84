#pragma once

// A size-distribution trigger's receive results: its counters with the packets
// counted per frame size, addressed by the trigger's id. It keeps no history.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::SizeDistribution {

struct GetCounters : BatchedCommand<SizeDistributionCounters> {};

using ResultCommands = CommandList<GetCounters>;

} // namespace Korbalux::Communication::SizeDistribution
