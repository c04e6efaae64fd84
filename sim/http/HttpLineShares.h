#pragma once

// The HTTP connections of the server sharing the lines their data crosses
// (sim/tcp/TcpLineShares.h): a single request from when its body's first
// segment starts to leave until it ends, each slot of a flow from its first
// connection until its last session ended (HttpFlow::slotShares). Whenever one of them
// comes or goes, the others' paces change from that moment on
// (TcpTransfer::repace, HttpFlow::repace), so that the connections of a line
// never carry more than its speed together.
//
// The paces are brought up to the clock lazily: SettleHttpLines goes through
// the moments since it last ran at which a connection came or went, in
// order, and shares anew at each (the connections that make the same demand
// of the same lines as one, their connections summed; a connection's moments
// read again only where its pace moves them); it also starts the requests whose
// page-request schedules fired meanwhile, which come at those moments. Every
// command that reads or changes an HTTP request or flow calls it first, and
// again after a change (a start, a stop, a reset), so that what it reads or
// changes stands on paces that no later call alters.
//
// Threads: the server's loop thread only.

#include "sim/SimState.h"

namespace sim {

// What the HTTP family keeps of the sharing (a family state of SimState):
// the moment up to which the paces hold.
struct HttpLineSharing {
    long long settledNs = 0;
    bool settling = false;
};

// Shares the lines anew at each moment since the last call at which an HTTP
// connection came or went, and at the clock's present moment. A call made
// while one runs (by a request it starts) returns at once.
void SettleHttpLines(SimState& state);

} // namespace sim
