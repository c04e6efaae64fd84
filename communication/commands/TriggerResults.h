#pragma once

// A basic trigger's receive results: the cumulative counters, the sampled
// history and its two sampling settings, each addressed by the trigger's id.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Trigger {

struct Results : SampledResults<Results, Result, History> {};

} // namespace Korbalux::Communication::Trigger
