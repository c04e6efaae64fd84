#pragma once

// When a port's history begins without being read (sim/port/PortResultCommands.cpp).
//
// Threads: the server's loop thread only.

#include "rpc/RemoteId.h"

namespace sim {

class SimState;

// The port's counters were reset at `atNs` (the present): its history begins
// there whether or not anybody has read it yet, so that its boundaries are
// taken as they fall due and its receive line keeps no more of its past than
// a history started by a read would. Throws the object table's error for an
// id that is not a port.
void BeginPortHistoryAtReset(SimState& state, const Korbalux::RPC::RemoteId& port, long long atNs);

} // namespace sim
