#pragma once

// The handshakes and closes of a multi-session HTTP flow's connections, as a
// single request's TCP view counts them (sim/tcp/TcpSessionCounters.h): the
// client's SYN as its session begins, which reaches the server L later (L the
// one-way latency), whose SYN-ACK goes back at once (both SYNs carry their
// options); the request's head then carries the handshake's last ACK. A
// session closes as it ends by itself, or, still running, as the client
// closes the flow's sessions (one whose handshake was not done by then sends
// nothing more): the client's FIN, the server's FIN as that one reaches it,
// the client's last ACK as the server's FIN reaches it, each counted where it
// left and where it arrived, as the single request's closing exchange. A
// server stopped under the flow resets its sessions: from its stop on it takes
// and sends nothing, and the client closes the sessions it reset without a
// FIN. A flow ended by its total size (FlowCloses::cut) answers no SYN whose
// SYN-ACK would reach the client after it closed. Like the single request's,
// these segments take no time on the line.
//
// The acknowledgements of the bodies' segments (one per segment as it
// arrives) go with the bodies' counts (sim/http/HttpFlowCohortCounters.h).
//
// Threads: the server's loop thread only.

#include "sim/http/HttpFlowCohorts.h"
#include "sim/http/HttpFlowCounters.h"
#include "sim/http/HttpFlowSlot.h"

namespace sim {

// What one slot of a cohort that began at `startNs` (its sessions at most
// `cap`) sent and received of its handshakes and closes by `nowNs`, each end
// as it counts it; `atClient` is where the slot stood at `clientAtNs`, the
// client's moment (the clock, or its close).
struct FlowSlotControl {
    FlowControlSegments clientSent;
    FlowControlSegments clientReceived;
    FlowControlSegments serverSent;
    FlowControlSegments serverReceived;
};
// Those of the end(s) `view` asks for; the other's stay empty.
FlowSlotControl FlowHandshakesAndCloses(const FlowSlot& slot, long long startNs, long long cap,
                                        const FlowSlotProgress& atClient, long long clientAtNs,
                                        const FlowCloses& closes, long long nowNs, long long oneWayNs, FlowView view);

} // namespace sim
