#pragma once

// What one cohort of a multi-session HTTP flow's slots did by a moment over a
// connected path (sim/http/HttpFlow.h), as each end counts it: one slot of it
// read in closed form (sim/http/HttpFlowSlot.h) and multiplied, with the
// copies of the head or segment on its way whose turn on the line came.
//
// Each end counts a head or a segment as it leaves that end, and as it reaches
// the other while that one is open; the bodies' segments as they arrive,
// their sender's a one-way trip before, their receiver acknowledging each as
// it arrives; the handshakes and closes as sim/http/HttpFlowControl.h counts
// them. Cut by the flow's total size (FlowCloses::cut), nothing of the bodies
// arrives after the client closed, and no answer's head that would.
//
// Threads: the server's loop thread only.

#include "sim/http/HttpFlowCohorts.h"
#include "sim/http/HttpFlowCounters.h"
#include "sim/http/HttpFlowSlot.h"

namespace sim {

// What a cohort of the flow goes by: the flow's settings, its part's path, how
// its sessions end, its group's paces, and whether the server sends the bodies.
// Holds references: they outlive it.
struct FlowCohortPlan {
    const FlowSettings& settings;
    const TcpPathPlan& plan;
    const FlowSessionShape& shape;
    const FlowGroupPace& pace;
    bool download = true;
};

// What `cohort` did by `nowNs` as `view` asks, its part's ends closing as
// `closes` says; the server's time of counting (serverUntilNs) aside.
FlowCounters FlowCohortCountersAt(const FlowCohort& cohort, const FlowCohortPlan& plan, const FlowCloses& closes,
                                  long long nowNs, FlowView view);

} // namespace sim
