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
#include "sim/traffic/LinkLoss.h"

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

    // Each session's request leaves with its handshake's end (2L), reaches the
    // server L later, which answers at once; the answer's head is back L later
    // still, as the session's segments begin.
    const auto answerArrives = [&](int session) { return (session == 0 ? 0 : sessionEnds[session - 1]) + 4 * kMs; };
    for (int session : {1, 2, 999, 1999}) {
        SCOPED_TRACE(session);
        const FlowCounters waiting = flow.countersAt(answerArrives(session) - 1);
        EXPECT_EQ(waiting.requestsReceived, session + 1);
        EXPECT_EQ(waiting.lastRequestReceivedNs, answerArrives(session) - kMs);
        EXPECT_EQ(waiting.answersReceived, session);
        EXPECT_EQ(waiting.lastAnswerReceivedNs, answerArrives(session - 1));
        const FlowCounters answered = flow.countersAt(answerArrives(session));
        EXPECT_EQ(answered.answersReceived, session + 1);
        EXPECT_EQ(answered.firstAnswerReceivedNs, 4 * kMs);
        EXPECT_EQ(answered.lastAnswerReceivedNs, answerArrives(session));
    }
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
        EXPECT_EQ(all.requestsSent, times(alone.requestsSent));
        EXPECT_EQ(all.requestsReceived, times(alone.requestsReceived));
        EXPECT_EQ(all.answersReceived, times(alone.answersReceived));
        EXPECT_EQ(all.lastAnswerReceivedNs, alone.lastAnswerReceivedNs);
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

// Flows over lossy links, each read at one moment, with what the closed form
// counted when every search in it was a binary search over loss counts: a
// faster search must find the very same numbers.
struct CountedFlow {
    const char* name;
    std::int32_t concurrency;
    std::int32_t attempts;
    long long sessionSize;
    long long sessionNs;
    long long totalSize;
    std::int32_t connectionLimit;
    int lossPpm;
    long long oneWayNs;
    long long paceNs;
    long long atNs;
    // connections, sessions completed, active, bytes, data segments, retransmissions
    std::vector<long long> counted;
    // The flow's end, -1 for none.
    long long endNs;
};

HttpFlow FlowOf(const CountedFlow& row)
{
    FlowSettings settings;
    settings.concurrency = row.concurrency;
    settings.connectionAttempts = row.attempts;
    settings.sessionSize = row.sessionSize;
    settings.sessionDurationNs = row.sessionNs;
    settings.totalSize = row.totalSize;
    settings.connectionLimit = row.connectionLimit;
    TcpPathPlan plan;
    plan.outcome = PathOutcome::Connected;
    plan.oneWayNs = row.oneWayNs;
    plan.resolveNs = 2 * row.oneWayNs;
    plan.segmentBytes = 1460;
    plan.stream.seed = 99;
    plan.stream.key = 1234;
    plan.stream.lossPpm = row.lossPpm;
    plan.stream.paceNs = row.paceNs;
    plan.stream.retransmitNs = 2 * row.oneWayNs;
    return HttpFlow(0, settings, plan, true, 1'000 * kMs);
}

constexpr long long kOneSecondNs = 1'000 * kMs;
constexpr std::int32_t kMostSlots = 2147483647;

TEST(HttpFlowTest, LossyFlowsCountWhatTheirLossesGive)
{
    const std::vector<CountedFlow> rows = {
        {"2^31-1 slots by size, 1 us link",
         kMostSlots,
         1,
         14'600,
         0,
         0,
         0,
         1'000,
         1'000,
         12'304,
         60 * kOneSecondNs,
         {4968791516445, 4968774739214, 16777231, 72544185803110260, 49687798495281, 49719843376},
         -1},
        {"2^31-1 slots by duration",
         kMostSlots,
         1,
         0,
         50 * kMs,
         0,
         0,
         1'000,
         1'000,
         12'304,
         1'000 * kOneSecondNs,
         {3447189562336, 3446921126865, 268435471, 9223372036854775807, 14005509575703013, 13992718824999},
         -1},
        {"every slot at once",
         kMostSlots,
         kMostSlots,
         25'500,
         0,
         0,
         0,
         10'000,
         kMs,
         10'000,
         60 * kOneSecondNs,
         {28361816525929, 28359669042282, 2147483647, 723171560578191000, 510474042761076, 5147518301859},
         -1},
        {"total size, while it runs",
         100'000'000,
         1,
         14'600,
         0,
         1LL << 50,
         0,
         20'000,
         1'000,
         1'230,
         2 * kOneSecondNs,
         {40846902027, 40846377724, 524303, 596359966084700, 408465730195, 8143199947},
         2626205980},
        {"total size, at its end",
         100'000'000,
         1,
         14'600,
         0,
         1LL << 50,
         0,
         20'000,
         1'000,
         1'230,
         60 * kOneSecondNs,
         {77116995900, 77116995900, 0, 1125899906842624, 771164322629, 15384557134},
         2626205980},
        {"connection limit",
         100'000'000,
         3,
         1'460'000,
         0,
         0,
         2'000'000'000,
         5'000,
         50'000,
         1'230,
         360 * kOneSecondNs,
         {125830020, 125830020, 0, 183711829200000, 125830020000, 665340351},
         3333372000000},
        {"unlimited sessions",
         1'000,
         1,
         0,
         0,
         0,
         0,
         30'000,
         1'000,
         12'304,
         600 * kOneSecondNs,
         {1000, 0, 1000, 70850881569500, 48528001075, 1455078735},
         -1},
        {"99% loss",
         1'000,
         1,
         146'000,
         0,
         0,
         0,
         990'000,
         1'000,
         12'304,
         120 * kOneSecondNs,
         {83774796, 83773796, 1000, 12231065309780, 8377441993, 8293768937},
         -1},
        {"25% loss",
         1'000'000,
         7,
         14'600,
         0,
         0,
         0,
         250'000,
         100'000,
         12'304,
         300 * kOneSecondNs,
         {275265202986, 275264202986, 1000000, 4018861522605620, 2752644878497, 688170796687},
         -1},
    };
    for (const CountedFlow& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpFlow flow = FlowOf(row);
        const FlowCounters at = flow.countersAt(row.atNs);
        EXPECT_EQ((std::vector<long long>{at.connections, at.sessionsCompleted, at.sessionsActive, at.bytes,
                                          at.dataSegments, at.retransmissions}),
                  row.counted);
        EXPECT_EQ(flow.endNs().value_or(-1), row.endNs);
    }
}

// However many sessions a flow claims and however long they are, reading it
// descends each group's loss tree a few times, never once per step of a
// search: at most three descents of 63 nodes per cohort of slots (two per
// group of waves).
TEST(HttpFlowTest, AReadSplitsAFewLossTreePathsPerGroupWhateverTheFlowClaims)
{
    constexpr long long kDescents = 3;
    constexpr long long kNodesPerDescent = 63;
    // Sixteen waves one by one, then groups of 1, 2, 4, ... waves.
    const auto groupsOf = [](long long waves) {
        long long groups = std::min(waves, 16LL);
        for (long long left = waves - groups, length = 1; left > 0; left -= length, length *= 2) {
            ++groups;
        }
        return groups;
    };
    struct Claim {
        const char* name;
        std::int32_t concurrency;
        long long sessionSize;
        long long sessionNs;
    };
    const Claim claims[] = {
        {"one short session", 1, 1'460, 0},
        {"one session of a terabyte", 1, 1LL << 40, 0},
        {"2^31-1 slots of short sessions", kMostSlots, 1'460, 0},
        {"2^31-1 slots of a terabyte each", kMostSlots, 1LL << 40, 0},
        {"2^31-1 slots of a millisecond each", kMostSlots, 0, kMs},
        {"2^31-1 slots of a day each", kMostSlots, 0, 86'400 * kOneSecondNs},
    };
    std::uint64_t seed = 1;
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.name);
        FlowSettings settings;
        settings.concurrency = claim.concurrency;
        settings.sessionSize = claim.sessionSize;
        settings.sessionDurationNs = claim.sessionNs;
        TcpPathPlan plan = ConnectedPlan(1'000, 20'000);
        // A seed of its own: nothing of an earlier read is kept to draw from.
        plan.stream.seed = ++seed;
        const HttpFlow flow(0, settings, plan, true, 1'000 * kMs);
        const long long before = traffic::LossSplitsOnThisThread();
        const FlowCounters at = flow.countersAt(3'600 * kOneSecondNs);
        const long long splits = traffic::LossSplitsOnThisThread() - before;
        EXPECT_GT(at.retransmissions, 0);
        const long long cohorts = 2 * groupsOf(claim.concurrency);
        EXPECT_LE(splits, kDescents * kNodesPerDescent * cohorts);
    }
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
