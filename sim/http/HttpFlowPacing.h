#pragma once

// How a multi-session HTTP flow's slots take a new share of their lines
// (sim/http/HttpFlow.h, sim/http/HttpLineShares.h): from a moment on, the heads
// and segments of a group's slots go at a new pace; those that left keep their
// times, and the head or segment on the wire the part of it that went out. A
// slot's handshakes and trips take what they take.
//
// Threads: the server's loop thread only.

#include "sim/http/HttpFlowCohorts.h"
#include "sim/http/HttpFlowSlot.h"

namespace sim {

// From `atNs` on, the slots of `cohort` (the first of its group, which has gone
// at least as far as the other) go at `paceNs` (at least 1), their sessions
// ending as `shape` says over a path of `oneWayNs` one way. Called at moments
// that never go back.
void RepaceFlowGroup(FlowGroupPace& pace, const FlowSessionShape& shape, long long oneWayNs, const FlowCohort& cohort,
                     long long atNs, long long paceNs);

} // namespace sim
