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
// read again where its pace moves them); it also starts the requests whose
// page-request schedules fired meanwhile, which come at those moments. Every
// command that reads or changes an HTTP request or flow calls it first, and
// again after a start, so that what it reads or changes stands on paces that
// no later call alters. A request or flow that goes (its client removed, a
// new request in its place) stays among the sharers until its sender stopped
// sending (KeepSharing), so that the others' paces do not depend on when
// the lines are next brought up to the clock.
//
// The catch-up after a long time without HTTP commands can share the lines at
// many moments, each over every connection: the family registers it as the
// state's catch-up (SimState::addCatchUp), which every command runs first in
// turns (sim/Dispatcher.cpp), so that another client waits behind one turn of
// it rather than all of it.
//
// Threads: the server's loop thread only.

#include <memory>
#include <vector>

#include "sim/ServeLater.h"
#include "sim/SimState.h"
#include "sim/http/HttpFlow.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

// What the HTTP family keeps of the sharing (a family state of SimState):
// the moment up to which the paces hold.
struct HttpLineSharing {
    long long settledNs = 0;
    // A catch-up shared at settledNs, nothing having changed since: the next
    // settling goes on after that moment rather than at it.
    bool settledNsShared = false;
    // The first moment after the last full settling at which a connection
    // comes or goes, as it then stood: a catch-up before it has nothing to do
    // (a change since lowers it: HttpSharersChanged).
    long long nextChangeNs = 0;
    // The last moment shared as the present, and whether a connection came or
    // went since (HttpSharersChanged).
    long long presentNs = -1;
    bool changed = false;
    bool settling = false;
    // Requests and flows that went while their senders still send (KeepSharing).
    std::vector<std::shared_ptr<TcpTransfer>> goneTransfers;
    std::vector<std::shared_ptr<HttpFlow>> goneFlows;
};

// Shares the lines anew at each moment since the last call at which an HTTP
// connection came or went, and at the clock's present moment: what a command
// calls before it reads a connection's counters or pace. A call made while
// one runs (by a request it starts) returns at once, and so does one at a
// moment already shared, nothing having come or gone since.
void SettleHttpLines(SimState& state);

// The same but for the present moment: what a command calls before it starts
// or stops a connection, which changes nobody's figures before the present,
// and then tells the sharing (HttpSharersChanged), so that a batch of starts
// or stops at one moment shares the lines anew once.
void CatchUpHttpLines(SimState& state);

// The catch-up alone, within `turn`: the moments before the present at which
// a connection came or went, each sharing priced with reading the connections
// by the connections it goes over (kSharersPerTurnUnit); ServeLater once the
// turn is spent, the paces settled up to the last moment shared, where the
// next call goes on. Every call shares at one moment at least, where one is
// due. The present moment is left to SettleHttpLines(state), which the
// commands call anyway.
void SettleHttpLines(SimState& state, TurnBudget& turn);

// What one TurnBudget unit (sim/ServeLater.h) buys of the sharing: reading or
// re-pacing this many connections, a flow's cohort counting as one (on a
// 2^31 - 1 session flow, about 140 ns each).
inline constexpr long long kSharersPerTurnUnit = 16;

// A connection started, stopped, was reset or went at `atNs` (the present
// moment, or a page-request schedule's moment not shared yet): the next
// settling shares anew from then.
void HttpSharersChanged(SimState& state, long long atNs);

// A request or flow whose client goes, or whose client's next request takes
// its place, after it ended at the clock's present moment or before: it keeps
// its share of its lines (and the others their paces) until its sender
// stopped sending, then drops out.
void KeepSharing(SimState& state, TcpTransfer transfer);
void KeepSharing(SimState& state, std::shared_ptr<HttpFlow> flow);

} // namespace sim
