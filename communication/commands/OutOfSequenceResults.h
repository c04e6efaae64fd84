#pragma once

// An out-of-sequence analyser's receive results: the cumulative counters, the
// sampled history and its two sampling settings, each addressed by the
// analyser's id.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::OutOfSequence {

struct Results : SampledResults<Results, Result, History> {};

} // namespace Korbalux::Communication::OutOfSequence
