#pragma once

// A multi-session HTTP client's flow in closed form: its sessions run in
// `concurrency` slots, each slot one session after the other (a new one starts
// when one ends). Slots that begin together with the same share of the
// connection limit run alike, so the flow is counted per such cohort, a few
// descents of its loss tree each (traffic::LongestLossPrefix), and
// multiplied: what a flow costs does not grow with the sessions it claims,
// and with the slots only as their logarithm (see the groups below; 2^31 - 1
// concurrent sessions over an hour cost what 49 slots do).
//
// A session over a connected path (sim/tcp/TcpTransfer.h for the timeline):
// - by size: a handshake and the request's round trip (4L together, L the
//   one-way latency), then its segments paced as a single request's (at the
//   slot's share of the lines, HttpFlow::repace);
// - by duration: a handshake (2L), then data for the session duration;
// either way its request's head leaves the client with the handshake's end
// and reaches the server L later, which sends the answer's head at once: it
// reaches the client L later still (4L after the session began, as a session
// by size's segments begin), where the session has not ended by then;
// - unlimited (neither size nor duration): one session per slot for the whole
//   flow.
// A slot's sessions carry one stream of segments, so the link's losses fall on
// them as on one long request; the slots that begin together run in step and
// share their losses (drawn from the traffic seed per group of waves, below).
// Over a path nobody answers each attempt times out; to a host where nothing
// listens each attempt is refused and the slot tries again after the initial
// retransmission timeout (HttpSettings).
//
// The slots start once the initial wait has passed, after the address
// resolution, in waves of the connection-attempt limit, one wave per round
// trip. The first sixteen waves begin so; the later ones in groups of 1, 2, 4,
// 8, ... consecutive waves, each group when its last wave would: never more
// slots at once than the limit allows, and at least half of them (a flow of
// 2^31 - 1 slots has 48 groups). The flow ends at its total duration, once
// its total size was carried (the last sessions cut short), or once its connection limit was used and its last session
// ended; Stop ends it at once. A server that stops under it aborts the running sessions, and the flow goes on towards a
// refusing host.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/tcp/TcpTransfer.h"

namespace sim {

struct FlowSettings {
    long long totalDurationNs = 0;
    long long totalSize = 0;
    long long sessionDurationNs = 0;
    long long sessionSize = 0;
    long long sessionRateLimit = 0;
    std::int32_t concurrency = 1;
    std::int32_t connectionLimit = 0;
    std::int32_t connectionAttempts = 1;
    std::string method = "GET";
    long long initialWaitNs = 0;
    std::string remoteAddress;
    std::int32_t remotePort = 0;
};

struct FlowCounters {
    // Connections the flow opened (attempts included).
    long long connections = 0;
    // Sessions that carried their request (cut short at the flow's end included).
    long long sessionsCompleted = 0;
    long long sessionsFailed = 0;
    long long sessionsAborted = 0;
    // Established sessions (a handshake under way towards a listening server
    // included: it will be).
    long long sessionsActive = 0;
    // Attempts waiting for their refusal or their timeout, towards a host
    // where nothing listens or nobody answers: never established.
    long long connecting = 0;
    long long bytes = 0;
    long long dataSegments = 0;
    long long retransmissions = 0;
    long long roundTripNs = 0;
    // Requests whose head left the client by the moment (the flow's end at
    // the latest), and of those the ones that reached the server by the
    // moment itself; when the first left and the latest left and arrived
    // (0: none).
    long long requestsSent = 0;
    long long requestsReceived = 0;
    long long firstRequestSentNs = 0;
    long long lastRequestSentNs = 0;
    long long firstRequestReceivedNs = 0;
    long long lastRequestReceivedNs = 0;
    // The server answers each request as it arrives (requestsReceived are
    // the answers it sent, at those times); the answers whose head reached
    // the client by the moment, a one-way trip later, and when the first and
    // the latest did (0: none). A head that would arrive after its session
    // or the flow ended reaches only the server's count.
    long long answersReceived = 0;
    long long firstAnswerReceivedNs = 0;
    long long lastAnswerReceivedNs = 0;

    FlowCounters& operator+=(const FlowCounters& other);
};

enum class FlowState { Scheduled, Running, Finished, Stopped };

// The stream the slots of group `group` (see above; with a single slot per
// wave, the slot's own) carry their sessions' segments as: the flow's, with
// losses drawn for the group.
SegmentStream FlowSlotStream(const SegmentStream& flow, long long group);

class HttpFlow {
public:
    // `plan` is the path at the flow's beginning (start + initial wait).
    HttpFlow(long long startNs, const FlowSettings& settings, const TcpPathPlan& plan, bool download,
             long long retryNs);

    long long beginNs() const { return beginNs_; }
    FlowState stateAt(long long nowNs) const;
    FlowCounters countersAt(long long nowNs) const;
    // When it ends, if it ends by itself or was stopped.
    std::optional<long long> endNs() const;
    // The listener the current part of the flow talks to.
    const std::optional<Korbalux::RPC::RemoteId>& listener() const { return phases_.back().plan.listener; }
    const TcpPathPlan& plan() const { return phases_.back().plan; }
    // What the flow did with `listener` by `nowNs`: all of it while it still
    // talks to that listener, what it did until it went elsewhere (the
    // sessions it cut then aborted) afterwards; with that moment (or `nowNs`).
    // Nothing when it never talked to it.
    std::optional<std::pair<FlowCounters, long long>> countersTowards(const Korbalux::RPC::RemoteId& listener,
                                                                      long long nowNs) const;
    bool download() const { return download_; }
    const FlowSettings& settings() const { return settings_; }

    // The slots that take a share of the lines (sim/tcp/TcpLineShares.h),
    // by cohort: each slot from its first connection until its last session
    // ended, the flow ended or its server stopped under it (none over a path
    // nobody answers).
    struct SlotShare {
        long long group = 0;
        long long slots = 0;
        long long beginNs = 0;
        long long endNs = 0;
    };
    std::vector<SlotShare> slotShares() const;
    // From `atNs` on, the segments of the slots of `group` go at `paceNs`
    // (the segments that left keep their times; a slot's handshakes and
    // requests take what they took). Called at moments that never go back.
    void repace(long long group, long long atNs, long long paceNs);

    void stop(long long nowNs);
    // The server stopped at `nowNs`: running sessions are aborted, and the
    // flow goes on over `plan` (a refusing host).
    void rebase(long long nowNs, const TcpPathPlan& plan);

private:
    struct Phase {
        long long startNs = 0;
        TcpPathPlan plan;
        // What earlier phases did, and the limits left for this one.
        FlowCounters before;
        long long connectionsLeft = 0; // 0: no limit
        long long bytesLeft = 0;       // 0: no limit
        // The slots' streams, by group, once their pace changed; the others
        // go at the plan's.
        std::vector<std::optional<SegmentStream>> groupStreams;
    };

    // The stream the slots of `group` carry their segments as.
    SegmentStream slotStream(const Phase& phase, long long group) const;

    // What `phase` did by `nowNs` (not clipped to the flow's end), the
    // requests that reached the server counted by `arrivedByNs` (>= nowNs):
    // what left by the end still arrives; the answers only by `nowNs`, as the
    // client closes its sessions at the end.
    FlowCounters phaseCounters(const Phase& phase, long long nowNs, long long arrivedByNs) const;
    // When the phase ends by itself, unlimited time aside.
    std::optional<long long> phaseEnd(const Phase& phase) const;
    // The end the flow's own limits give, computed once per phase.
    std::optional<long long> naturalEnd() const;

    // Slots that begin at the same time with the same share of the connection
    // limit (sessions, at least 1), in group `group`.
    struct Cohort {
        long long slots = 0;
        long long startNs = 0;
        long long cap = 0;
        long long group = 0;
    };
    // At most two per group of waves.
    std::vector<Cohort> cohorts(const Phase& phase) const;

    FlowSettings settings_;
    bool download_;
    long long retryNs_;
    long long beginNs_;
    std::vector<Phase> phases_;
    std::optional<long long> stopNs_;
    mutable std::optional<std::optional<long long>> naturalEnd_;
};

} // namespace sim
