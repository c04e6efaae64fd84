#pragma once

// How a multi-session HTTP flow's slots begin (sim/http/HttpFlow.h): once the
// address is resolved, in waves of the connection-attempt limit, one wave per
// round trip. The first sixteen waves begin so; the later ones in groups of 1,
// 2, 4, 8, ... consecutive waves, each group when its last wave would: never
// more slots at once than the limit allows, and at least half of them (a flow
// of 2^31 - 1 slots has 48 groups). The slots of a group that hold the same
// share of the connection limit form a cohort: they go alike, so the flow is
// counted per cohort and multiplied.
//
// Threads: any; plain values.

#include <optional>
#include <vector>

#include "sim/http/HttpFlowSettings.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

// Slots that begin at the same time with the same share of the connection
// limit (sessions, at least 1), in group `group`.
struct FlowCohort {
    long long slots = 0;
    long long startNs = 0;
    long long cap = 0;
    long long group = 0;
};

// The cohorts of a flow's part that begins at `startNs` over `plan`, with
// `connectionsLeft` connections of its limit left (-1: no limit), in the
// order of their groups: at most two per group.
std::vector<FlowCohort> FlowCohorts(const FlowSettings& settings, long long startNs, const TcpPathPlan& plan,
                                    long long connectionsLeft);

// When the ends of a flow's part close, and after when no session begins in
// it; none while they run.
struct FlowCloses {
    std::optional<long long> clientNs;
    std::optional<long long> serverNs;
    std::optional<long long> beginsUntilNs;
    // The client's sessions still running at its close are aborted (otherwise
    // cut short, counted completed).
    bool aborts = false;
    // The server stopped under the flow (at serverNs): it resets the sessions,
    // and takes and sends nothing from then on.
    bool reset = false;
    // The flow ended by its total size, at clientNs, as the total reached the
    // bodies' receiver: neither end sends what would arrive later (a body's
    // segment, an answer's head, a SYN-ACK), so that what left one end is what
    // reaches the other.
    bool cut = false;
};

// The stream the slots of group `group` (with a single slot per wave, the
// slot's own) carry their sessions' segments as: the flow's, with losses
// drawn for the group.
SegmentStream FlowSlotStream(const SegmentStream& flow, long long group);

} // namespace sim
