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
// A session over a connected path (sim/tcp/TcpTransfer.h for the timeline),
// L the one-way latency: a handshake (2L); its request's head leaves the
// client and reaches the server L later, which sends the answer's head at
// once, which reaches the client L later; then the body's segments follow.
// The heads and the segments each take their own bytes' time (with a
// segment's headers, FCS, preamble and gap) at the slot's share of its lines
// (HttpFlow::repace; the heads as sim/http/SessionHeads.h keeps them), one
// after the other, so that a slot never sends faster than its share, on
// either line. A session
// - by size ends as its last segment arrived (the segments paced as a single
//   request's);
// - by duration ends its duration after its handshake: its body has what is
//   left of it after its heads and their trips (nothing where they do not
//   fit, and a head that does not fit counts at neither end);
// - unlimited (neither size nor duration): one session per slot for the whole
//   flow.
// A slot's sessions carry one stream of segments, so the link's losses fall on
// them as on one long request (never on the heads); the slots that begin
// together go alike and share their losses (drawn from the traffic seed per
// group of waves, below), and take turns on the line: each head and segment
// goes out once per slot, one after the other, each copy in its slot's share
// of the time the cohort's slot takes for it, so that a cohort's copies count
// one by one as the line carries them, never in a burst.
// (A slot: sim/http/HttpFlowSlot.h; a cohort's counts:
// sim/http/HttpFlowCohortCounters.h.) Over a path nobody answers each attempt
// times out; to a host where nothing listens each attempt is refused and the
// slot tries again after the initial retransmission timeout (HttpSettings);
// the client counts one SYN per attempt, as a single request's.
//
// The slots start once the initial wait has passed, after the address
// resolution, in waves (sim/http/HttpFlowCohorts.h). The flow ends at its
// total duration, once its total size was carried (the last sessions cut
// short), or once its connection limit was used and its last session ended;
// Stop ends it at once. Ended by its total size, as the total reached the
// bodies' receiver, it sends nothing that would arrive after that moment: the
// bodies' sender sends none of the segments the total leaves out, and the
// server no answer's head or SYN-ACK that would reach the client after it
// closed, so that each end sent what the other received.
//
// Each end counts a head or a segment as it leaves that end, and as it
// reaches the other while that one is open, and the segments without HTTP
// bytes (handshakes, acknowledgements, closes) as a single request's TCP view
// does (sim/http/HttpFlowControl.h). As a single request's: the client closes
// its sessions when the flow ends, and the server each as the
// client's FIN reaches it, a one-way trip later, answering and sending until
// then; a server that stops under the flow closes at once, and the client its
// sessions as the resets reach it, a one-way trip later, sending until then
// (the running ones aborted). The flow then goes on towards a refusing host.
// Within a flow a session by duration ends with nothing of its body on its
// way: the server sends its body until a one-way trip before the client
// closes the session.
//
// Threads: the server's loop thread only.

#include <optional>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/http/HttpFlowCohorts.h"
#include "sim/http/HttpFlowCounters.h"
#include "sim/http/HttpFlowSettings.h"
#include "sim/http/HttpFlowSlot.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {

enum class FlowState { Scheduled, Running, Finished, Stopped };

class HttpFlow {
public:
    // `plan` is the path at the flow's beginning (start + initial wait).
    HttpFlow(long long startNs, const FlowSettings& settings, const TcpPathPlan& plan, bool download,
             long long retryNs);

    long long beginNs() const { return beginNs_; }
    FlowState stateAt(long long nowNs) const;
    // What the flow did by `nowNs`: the client's sessions and the heads,
    // bodies and TCP segments each end (`view`) sent and received.
    FlowCounters countersAt(long long nowNs, FlowView view = FlowView::Both) const;
    // When it ends, if it ends by itself or was stopped: when the client closes.
    std::optional<long long> endNs() const;
    // The listener the current part of the flow talks to.
    const std::optional<Korbalux::RPC::RemoteId>& listener() const { return phases_.back().plan.listener; }
    const TcpPathPlan& plan() const { return phases_.back().plan; }
    // The listener it talked to from its beginning: the server that counts it
    // (HttpMultiServerObject::flows), if it was a multi-session one.
    const std::optional<Korbalux::RPC::RemoteId>& firstListener() const { return phases_.front().plan.listener; }
    // What the flow did with `listener` by `nowNs`, also once that server
    // stopped under it; nothing when it never talked to it.
    std::optional<FlowCounters> countersTowards(const Korbalux::RPC::RemoteId& listener, long long nowNs,
                                                FlowView view = FlowView::Both) const;
    bool download() const { return download_; }
    const FlowSettings& settings() const { return settings_; }

    // The slots that take a share of the lines (sim/tcp/TcpLineShares.h),
    // by cohort: each slot from its first connection until its last session
    // ended or its bodies' sender stopped sending (the server a one-way trip
    // after the flow ended, the client a one-way trip after its server
    // stopped under it; none over a path nobody answers).
    struct SlotShare {
        long long group = 0;
        long long slots = 0;
        long long beginNs = 0;
        long long endNs = 0;
    };
    std::vector<SlotShare> slotShares() const;
    // From `atNs` on, the heads and segments of the slots of `group` go at
    // `paceNs` (those that left keep their times, the one on the wire the part
    // of it that went out; a slot's handshakes and trips take what they take).
    // Called at moments that never go back. Whether the pace changed.
    bool repace(long long group, long long atNs, long long paceNs);

    void stop(long long nowNs);
    // The server stopped at `nowNs`: it closes at once, the client each
    // running session as the reset reaches it (aborted), and from then on the
    // flow goes on over `plan` (a refusing host).
    void rebase(long long nowNs, const TcpPathPlan& plan);

private:
    struct Phase {
        long long startNs = 0;
        TcpPathPlan plan;
        // The limits left for this one (-1: none).
        long long connectionsLeft = -1;
        long long bytesLeft = -1;
        // When its server stopped under it; none while it talks to it.
        std::optional<long long> serverStopNs;
        // How its sessions end, and its slots' cohorts in the order of their
        // groups.
        FlowSessionShape shape;
        std::vector<FlowCohort> cohorts;
        // By group, over a connected path.
        std::vector<FlowGroupPace> groups;
    };

    // Lays out a phase's cohorts and gives its groups the plan's pace.
    void layOut(Phase& phase) const;
    FlowCloses closesOf(std::size_t phase) const;

    // What phase `index` did by `nowNs`, as each end counts it.
    FlowCounters phaseCounters(std::size_t index, long long nowNs, FlowView view) const;
    // The body bytes the phase's receivers got by `nowNs`, nothing cut short.
    long long phaseBytes(const Phase& phase, long long nowNs) const;
    // When a flow or a phase ends by itself (none: unlimited in time), and
    // whether that is as its total size arrived.
    struct End {
        std::optional<long long> ns;
        bool byTotal = false;
    };
    End phaseEnd(const Phase& phase) const;
    // The end the flow's own limits give, computed once per phase.
    End naturalEnd() const;

    FlowSettings settings_;
    bool download_;
    long long retryNs_;
    long long beginNs_;
    long long requestHeadBytes_;
    long long answerHeadBytes_;
    std::vector<Phase> phases_;
    std::optional<long long> stopNs_;
    mutable std::optional<End> naturalEnd_;
};

} // namespace sim
