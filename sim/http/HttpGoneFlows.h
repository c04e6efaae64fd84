#pragma once

// A multi-session server lets go of the flows that went (their clients
// removed, or started anew) once nothing can change what they counted there
// and no read to come may count them otherwise (FoldGoneFlows,
// sim/http/HttpMultiTotals.h), whether or not anybody reads the server: each
// flow that goes is noted with the moment from which that may hold, and the
// state's catch-up takes those due, in turns, so that a server's memory and
// its reads do not grow with the flows that went (at most those that went
// within its history's buffer, which a first read of it may still list).
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "sim/ServeLater.h"
#include "sim/SimState.h"
#include "rpc/RemoteId.h"
#include "sim/http/HttpFlow.h"

namespace sim {

// `flow` goes at the present moment (its client goes, or starts another).
// The HTTP family's state must hold GoneFlowsDue.
void NoteGoneFlow(SimState& state, const std::shared_ptr<HttpFlow>& flow);

// The catch-up (SimState::addCatchUp): lets go of the noted flows whose moment
// came, within `turn`; a flow whose count may still change, or that a read to
// come may count otherwise, is taken again later.
void FoldGoneFlowsDue(SimState& state, TurnBudget& turn);

// What the HTTP family keeps of the flows that went (a family state of
// SimState): each with the moment from which it may be let go of, the
// earliest first, and the servers to fold once flows of theirs settled.
struct GoneFlowsDue {
    struct Due {
        // When to look at it (again), and the moment from which nothing
        // changes its count at the earliest.
        long long atNs = 0;
        long long fromNs = 0;
        Korbalux::RPC::RemoteId server;
        // The flow's ServedFlow::serial at the server.
        std::uint64_t serial = 0;

        bool operator>(const Due& other) const { return atNs > other.atNs; }
    };
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    std::vector<Korbalux::RPC::RemoteId> toFold;
};

} // namespace sim
