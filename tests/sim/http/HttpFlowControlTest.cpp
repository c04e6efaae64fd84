// A multi-session flow's handshakes and closes as each end counts them, when
// its client stops it and when its server stops under it: a session closes
// with a FIN only once established, a server that stopped takes and sends
// nothing more, and the client goes on with a SYN per refused attempt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/http/HttpFlow.h"
#include "sim/tcp/TcpTransfer.h"

namespace sim {
namespace {

constexpr long long kControlMs = 1'000'000;
constexpr long long kSegmentNs = 10'000;
const Korbalux::RPC::RemoteId kListener(7);

// Sessions of ten segments over a 1 ms link whose heads take no time on the
// wire: session k begins at k * 4.1 ms, its SYN-ACK is back 2 ms later with
// its request leaving, its segments arrive from 4 ms on, 10 us apart.
TcpPathPlan ControlPlan()
{
    TcpPathPlan plan;
    plan.outcome = PathOutcome::Connected;
    plan.oneWayNs = kControlMs;
    plan.segmentBytes = 1000;
    plan.stream.paceNs = kSegmentNs;
    plan.stream.retransmitNs = 2 * kControlMs;
    plan.listener = kListener;
    return plan;
}

TcpPathPlan RefusedPlan()
{
    TcpPathPlan plan;
    plan.outcome = PathOutcome::Refused;
    plan.oneWayNs = kControlMs;
    plan.failAfterNs = 2 * kControlMs;
    return plan;
}

struct ControlRow {
    std::string name;
    // When the client stops the flow, or its server stops under it.
    long long stopNs;
    bool serverStops;
    // segments, SYNs, first, last of each end and direction at 20 ms.
    FlowControlSegments clientSent;
    FlowControlSegments clientReceived;
    FlowControlSegments serverReceived;
    FlowControlSegments serverSent;
};

void ExpectSegments(const FlowControlSegments& counted, const FlowControlSegments& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(counted.segments, expected.segments);
    EXPECT_EQ(counted.syns, expected.syns);
    EXPECT_EQ(counted.firstNs, expected.firstNs);
    EXPECT_EQ(counted.lastNs, expected.lastNs);
}

TEST(HttpFlowControlTest, ASessionClosesWithItsFinOnlyOnceEstablishedAndAStoppedServerCountsNothingMore)
{
    constexpr long long ms = kControlMs;
    // Session 0 ends at 4.1 ms with its FIN; the server's FIN leaves at 5.1 ms
    // and is back at 6.1 ms with the client's last ACK, which reaches the
    // server at 7.1 ms. Session 1 begins at 4.1 ms, established at 6.1 ms.
    // The client acknowledges each of session 0's ten segments (4 ms on).
    const std::vector<ControlRow> rows = {
        // Session 1 is still in its handshake: the client closes it without a
        // FIN; the server had its SYN (5.1 ms) and answered it.
        {"the client stops during a handshake",
         5 * ms,
         false,
         {14, 2, 0, 6'100'000},
         {2, 1, 2 * ms, 6'100'000},
         {14, 2, ms, 7'100'000},
         {3, 2, ms, 5'100'000}},
        // Session 1 is established: its FIN leaves at 7 ms, the server's at 8 ms
        // and the last ACK at 9 ms, which reaches the server at 10 ms.
        {"the client stops an established session",
         7 * ms,
         false,
         {16, 2, 0, 9 * ms},
         {4, 2, 2 * ms, 9 * ms},
         {16, 2, ms, 10 * ms},
         {4, 2, ms, 8 * ms}},
        // The server resets session 1 at 7 ms and takes nothing after: session
        // 0's last ACK (7.1 ms) never reaches it; the client learns of the
        // reset at 8 ms and closes session 1 without a FIN, then tries again
        // towards a host that refuses it: one SYN an attempt, the first at 8 ms.
        {"the server stops under the flow",
         7 * ms,
         true,
         {15, 3, 0, 8 * ms},
         {3, 2, 2 * ms, 6'100'000},
         {13, 2, ms, 5'100'000},
         {3, 2, ms, 5'100'000}},
    };
    FlowSettings settings;
    settings.sessionSize = 10'000;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        HttpFlow flow(0, settings, ControlPlan(), true, 1'000 * ms);
        if (row.serverStops) {
            flow.rebase(row.stopNs, RefusedPlan());
        } else {
            flow.stop(row.stopNs);
        }
        const FlowCounters client = flow.countersAt(20 * ms);
        const FlowCounters server = *flow.countersTowards(kListener, 20 * ms);
        EXPECT_EQ(client.dataSegments, 10);
        ExpectSegments(client.clientSent, row.clientSent, "client sent");
        ExpectSegments(client.clientReceived, row.clientReceived, "client received");
        ExpectSegments(server.serverReceived, row.serverReceived, "server received");
        ExpectSegments(server.serverSent, row.serverSent, "server sent");
    }
}

} // namespace
} // namespace sim
