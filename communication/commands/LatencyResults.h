#pragma once

// The receive results of the latency analysers, each addressed by the
// analyser's id: the cumulative counters, the sampled history and the
// history's two sampling settings. A tracker's counters and samples carry the
// packet count of every bucket.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Latency::Basic {

struct Results : SampledResults<Results, Result, History> {};

} // namespace Korbalux::Communication::Latency::Basic

namespace Korbalux::Communication::Latency::Tracker {

struct Results : SampledResults<Results, Result, ResultHistory> {};

} // namespace Korbalux::Communication::Latency::Tracker
