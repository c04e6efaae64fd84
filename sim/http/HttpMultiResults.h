#pragma once

// The results of the multi-session HTTP clients and servers
// (communication/commands/HTTPMulti.h: "GetCumulativeSnapshot", "GetHistory"
// and their batched forms), from the flows' closed forms (sim/http/HttpFlow.h).
// Threads: the server's loop thread only.

#include "sim/CommandTable.h"

namespace sim {

void RegisterHttpMultiResults(CommandTable& table);

} // namespace sim
