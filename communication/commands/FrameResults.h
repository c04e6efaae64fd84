#pragma once

// A frame's transmit results: the cumulative counters
// ("Frame.GetCumulativeSnapshot"), the sampled history with its sampling
// settings, and the counters of the frame's size modifier (addressed by the
// frame: the modifier has no id of its own).

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Frame {

struct Results : SampledResults<Results, Result, History, "GetCumulativeSnapshot"> {};
struct GetFrameSizeModifierResult : BatchedCommand<FrameSizeModifierResult> {};

using ResultCommands = ConcatCommandLists<Results::Reads, CommandList<GetFrameSizeModifierResult>, Results::Settings>;

} // namespace Korbalux::Communication::Frame
