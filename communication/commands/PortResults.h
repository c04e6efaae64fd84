#pragma once

// A port's receive results: its cumulative receive counters, their sampled
// history and the history's sampling settings ("Port.GetIntervalCount" and
// "Port.SetIntervalCount" for the buffer length). The port has no result
// object of its own on the server: snapshot and history both name the port.
// The sampling settings belong to the port's traffic interface on the server,
// so setting one changes it for every port of that interface.

#include "communication/ResultRecords.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Port {

struct Results : SampledResults<Results, Result, History, "GetCounters", "IntervalCount"> {};

} // namespace Korbalux::Communication::Port
