#pragma once

// A stream's transmit results: the cumulative counters, the sampled history and
// its two sampling settings, each addressed by the stream's id.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Stream {

struct Results : SampledResults<Results, StreamResult, History> {};

} // namespace Korbalux::Communication::Stream
