// The HTTP engine's closed forms against counting one by one: a flow's
// sessions and bytes over many sessions with loss, over billions of slots and
// over a long ramp, and the request URI's reading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "sim/http/HttpFlow.h"
#include "sim/http/RequestUri.h"
#include "sim/tcp/TcpTransfer.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {
namespace {

constexpr long long kMs = 1'000'000;

SegmentStream LossyStream()
{
    SegmentStream stream;
    stream.seed = 7;
    stream.key = 11;
    stream.lossPpm = 20'000;
    stream.paceNs = 12'304;
    stream.retransmitNs = 2 * kMs;
    return stream;
}

TcpPathPlan ConnectedPlan(long long oneWayNs, int lossPpm)
{
    TcpPathPlan plan;
    plan.outcome = PathOutcome::Connected;
    plan.oneWayNs = oneWayNs;
    plan.segmentBytes = 1000;
    plan.stream = LossyStream();
    plan.stream.lossPpm = lossPpm;
    plan.stream.paceNs = 10'000;
    plan.stream.retransmitNs = 2 * oneWayNs;
    return plan;
}

// A flow's sessions by size, one slot, counted session after session.
TEST(HttpFlowTest, ManySessionsCountAsTheyWouldOneByOne)
{
    FlowSettings settings;
    settings.concurrency = 1;
    settings.sessionSize = 25'500; // 26 segments, the last one half full
    const TcpPathPlan plan = ConnectedPlan(kMs, 10'000);
    const HttpFlow flow(0, settings, plan, true, 1'000 * kMs);

    const long long perSessionOverhead = 4 * kMs;
    const SegmentStream slot = FlowSlotStream(plan.stream, 0);
    long long ends = 0;
    long long segments = 0;
    std::vector<long long> sessionEnds;
    for (int session = 0; session < 2000; ++session) {
        segments += 26;
        ends =
            (session + 1) * perSessionOverhead + segments * slot.paceNs + slot.lostAmong(segments) * slot.retransmitNs;
        sessionEnds.push_back(ends);
    }
    for (int session : {0, 1, 999, 1999}) {
        const FlowCounters at = flow.countersAt(sessionEnds[session]);
        EXPECT_EQ(at.sessionsCompleted, session + 1);
        EXPECT_EQ(at.bytes, (session + 1) * 25'500LL);
        const FlowCounters before = flow.countersAt(sessionEnds[session] - 1);
        EXPECT_EQ(before.sessionsCompleted, session);
        EXPECT_EQ(before.sessionsActive, 1);
    }
    EXPECT_EQ(flow.stateAt(ends), FlowState::Running);
}

TEST(HttpFlowTest, SlotsShareTheConnectionLimitAndTheFlowEndsWithTheLastSession)
{
    FlowSettings settings;
    settings.concurrency = 3;
    settings.connectionLimit = 7;
    settings.sessionDurationNs = 100 * kMs;
    const HttpFlow flow(0, settings, ConnectedPlan(0, 0), true, 1'000 * kMs);
    // Three, two and two sessions of 100 ms.
    ASSERT_TRUE(flow.endNs().has_value());
    EXPECT_EQ(*flow.endNs(), 300 * kMs);
    const FlowCounters done = flow.countersAt(300 * kMs);
    EXPECT_EQ(done.connections, 7);
    EXPECT_EQ(done.sessionsCompleted, 7);
    EXPECT_EQ(done.bytes, 7 * (100 * kMs / 10'000) * 1000);
}

TEST(HttpFlowTest, NoMoreSlotsBeginPerRoundTripThanTheConnectionAttemptLimit)
{
    FlowSettings settings;
    settings.concurrency = 4;
    settings.connectionAttempts = 2;
    settings.sessionDurationNs = 100 * kMs;
    TcpPathPlan plan = ConnectedPlan(kMs, 0);
    plan.resolveNs = 2 * kMs;
    const HttpFlow flow(0, settings, plan, true, 1'000 * kMs);
    // Two slots begin once the address is resolved, two more a round trip later.
    EXPECT_EQ(flow.countersAt(2 * kMs - 1).connections, 0);
    EXPECT_EQ(flow.countersAt(2 * kMs).connections, 2);
    EXPECT_EQ(flow.countersAt(4 * kMs - 1).connections, 2);
    EXPECT_EQ(flow.countersAt(4 * kMs).connections, 4);
}

// However many slots a flow claims, it costs what one does: slots that begin
// together count as one slot times their number, each with its share of the
// connection limit.
TEST(HttpFlowTest, SlotsThatBeginTogetherCountAsOneSlotTimesTheirNumber)
{
    constexpr std::int32_t kSlots = 2147483647;
    FlowSettings one;
    one.sessionSize = 25'500;
    FlowSettings many = one;
    many.concurrency = kSlots;
    many.connectionAttempts = kSlots;
    const TcpPathPlan plan = ConnectedPlan(kMs, 10'000);
    const HttpFlow single(0, one, plan, true, 1'000 * kMs);
    const HttpFlow flow(0, many, plan, true, 1'000 * kMs);
    // A count beyond int64 is held at its bound (an hour's bytes are).
    const auto times = [](long long count) { return traffic::Clamp(traffic::Wide(count) * kSlots); };
    for (long long at : {kMs, 3'600'000 * kMs}) {
        SCOPED_TRACE(at);
        const FlowCounters alone = single.countersAt(at);
        const FlowCounters all = flow.countersAt(at);
        EXPECT_EQ(all.connections, times(alone.connections));
        EXPECT_EQ(all.sessionsCompleted, times(alone.sessionsCompleted));
        EXPECT_EQ(all.sessionsActive, times(alone.sessionsActive));
        EXPECT_EQ(all.dataSegments, times(alone.dataSegments));
        EXPECT_EQ(all.retransmissions, times(alone.retransmissions));
        EXPECT_EQ(all.bytes, times(alone.bytes));
    }

    // Three sessions a slot and five slots with a fourth: the flow ends with
    // the last of those, every connection used.
    many.concurrency = 1'000'000;
    many.connectionAttempts = many.concurrency;
    many.connectionLimit = 3 * many.concurrency + 5;
    const HttpFlow limited(0, many, plan, true, 1'000 * kMs);
    one.connectionLimit = 4;
    const HttpFlow fourSessions(0, one, plan, true, 1'000 * kMs);
    ASSERT_TRUE(limited.endNs().has_value());
    EXPECT_EQ(*limited.endNs(), *fourSessions.endNs());
    const FlowCounters done = limited.countersAt(*limited.endNs());
    EXPECT_EQ(done.connections, many.connectionLimit);
    EXPECT_EQ(done.sessionsCompleted, many.connectionLimit);
    EXPECT_EQ(done.bytes, many.connectionLimit * 25'500LL);
}

// A ramp of a thousand round trips: sixteen waves one by one, then groups of
// 1, 2, 4, ... waves, each beginning when its last wave would: never more
// slots begun than the attempt limit allows, never fewer than half, every one
// once the ramp is over.
TEST(HttpFlowTest, ALongRampBeginsItsSlotsInGrowingGroupsNeverAheadOfTheLimit)
{
    FlowSettings settings;
    settings.concurrency = 1000;
    settings.connectionAttempts = 1;
    settings.sessionDurationNs = 10'000'000 * kMs;
    const HttpFlow flow(0, settings, ConnectedPlan(kMs, 0), true, 1'000 * kMs);
    long long begun = 0;
    for (long long at = 0; at <= 2'000 * kMs; at += kMs) {
        const long long allowed = std::min(1000LL, at / (2 * kMs) + 1);
        const long long now = flow.countersAt(at).connections;
        EXPECT_LE(now, allowed) << at;
        EXPECT_GE(2 * now, allowed) << at;
        EXPECT_GE(now, begun) << at;
        begun = now;
    }
    EXPECT_EQ(flow.countersAt(15 * 2 * kMs).connections, 16);
    EXPECT_EQ(flow.countersAt(999 * 2 * kMs - 1).connections, 527);
    EXPECT_EQ(flow.countersAt(999 * 2 * kMs).connections, 1000);
}

TEST(HttpFlowTest, AFlowNobodyAnswersTimesOutAttemptAfterAttempt)
{
    FlowSettings settings;
    settings.concurrency = 2;
    settings.connectionLimit = 5;
    TcpPathPlan plan;
    plan.outcome = PathOutcome::TimedOut;
    plan.failAfterNs = 15'000 * kMs;
    const HttpFlow flow(0, settings, plan, true, 1'000 * kMs);
    EXPECT_EQ(flow.countersAt(15'000 * kMs - 1).sessionsFailed, 0);
    EXPECT_EQ(flow.countersAt(15'000 * kMs).sessionsFailed, 2);
    EXPECT_EQ(*flow.endNs(), 45'000 * kMs);
    EXPECT_EQ(flow.countersAt(45'000 * kMs).sessionsFailed, 5);
}

TEST(RequestUriTest, ReadsAddressPortAndPageOrRefusesTheWhole)
{
    const RequestUri plain = ParseRequestUri("http://10.0.0.2:8080/a/b?c");
    EXPECT_EQ(plain.address, "10.0.0.2");
    EXPECT_EQ(plain.port, 8080);
    EXPECT_EQ(plain.page, "/a/b?c");
    const RequestUri bare = ParseRequestUri("[2001:db8::1]");
    EXPECT_EQ(bare.address, "2001:db8::1");
    EXPECT_EQ(bare.port, 80);
    EXPECT_EQ(bare.page, "/");
    for (const std::string text : {"http://host/", "https://10.0.0.2/", "10.0.0.2:0/", "10.0.0.2:/", "[::1/",
                                   "10.0.0.2:65536", "[2001:db8::1]x/", ""}) {
        EXPECT_THROW(ParseRequestUri(text), Korbalux::Communication::InvalidRequestURI) << text;
    }
}

} // namespace
} // namespace sim
