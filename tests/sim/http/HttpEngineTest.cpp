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

// A full segment of 1460 bytes on the wire, with 78 of headers, FCS,
// preamble and gap, and its time at 1 Gbit/s: 8 ns a byte.
constexpr long long kSegmentBytes = 1460;
constexpr long long kOverhead = 78;
constexpr long long kFullWire = kSegmentBytes + kOverhead;

// A path whose segments take their own bytes' time on the wire, at `shared`
// times a full segment's time alone on 1 Gbit/s.
TcpPathPlan WirePlan(long long oneWayNs, int lossPpm, long long shared = 1)
{
    TcpPathPlan plan = ConnectedPlan(oneWayNs, lossPpm);
    plan.segmentBytes = kSegmentBytes;
    plan.wireBytes = kFullWire;
    plan.stream.paceNs = shared * kFullWire * 8;
    plan.stream.layout.fullWire = kFullWire;
    return plan;
}

// Each session's request and answer heads, each in a segment of its own, and
// its segments, the last shorter, take their own bytes' time on the wire, one
// after the other: counted session after session over a lossy link.
TEST(HttpFlowTest, HeadsAndShortSegmentsTakeTheirOwnWireTimeSessionAfterSession)
{
    FlowSettings settings;
    settings.sessionSize = 25'500; // 17 full segments and one of 680 bytes
    const TcpPathPlan plan = WirePlan(kMs, 10'000);
    const HttpFlow flow(0, settings, plan, true, 1'000 * kMs);

    const long long requestNs = (FlowRequestHeadBytes(settings) + kOverhead) * 8;
    const long long answerNs = (FlowAnswerHeadBytes(settings) + kOverhead) * 8;
    const long long bodyNs = (17 * kFullWire + 680 + kOverhead) * 8;
    const SegmentStream slot = FlowSlotStream(plan.stream, 0);
    // Session k begins as session k - 1 ended; its request's head leaves 2L
    // and its own time after that, the answer's head L and its own time after
    // the request, its segments follow and arrive L after they left.
    std::vector<long long> ends;
    for (long long session = 1; session <= 1000; ++session) {
        ends.push_back(session * (4 * kMs + requestNs + answerNs + bodyNs) +
                       slot.lostAmong(session * 18) * slot.retransmitNs);
    }
    for (long long session : {0, 1, 2, 500, 999}) {
        SCOPED_TRACE(session);
        const long long begins = session == 0 ? 0 : ends[session - 1];
        EXPECT_EQ(flow.countersAt(ends[session]).sessionsCompleted, session + 1);
        EXPECT_EQ(flow.countersAt(ends[session]).bytes, (session + 1) * 25'500);
        EXPECT_EQ(flow.countersAt(ends[session] - 1).sessionsCompleted, session);
        const long long requestLeaves = begins + 2 * kMs + requestNs;
        EXPECT_EQ(flow.countersAt(requestLeaves - 1).requestsSent, session);
        EXPECT_EQ(flow.countersAt(requestLeaves).requestsSent, session + 1);
        EXPECT_EQ(flow.countersAt(requestLeaves).lastRequestSentNs, requestLeaves);
        const long long answerArrives = requestLeaves + 2 * kMs + answerNs;
        EXPECT_EQ(flow.countersAt(answerArrives - 1).answersReceived, session);
        EXPECT_EQ(flow.countersAt(answerArrives).answersReceived, session + 1);
        EXPECT_EQ(flow.countersAt(answerArrives).lastAnswerReceivedNs, answerArrives);
    }
}

// The slots that begin together take turns on the line: each head and
// segment goes out once per slot, one after the other, each in its own
// bytes' time at the whole line's speed, so that the flow counts them one by
// one as the line carries them, never a burst of them at once.
TEST(HttpFlowTest, TheSlotsOfACohortTakeTurnsOnTheLine)
{
    constexpr long long kSlots = 4;
    FlowSettings settings;
    settings.concurrency = kSlots;
    settings.connectionAttempts = kSlots;
    settings.sessionSize = 2 * kSegmentBytes + 100;
    // The four slots share the line: each goes at a quarter of it.
    const HttpFlow flow(0, settings, WirePlan(0, 0, kSlots), true, 1'000 * kMs);

    // The line's order: each slot's request head, each slot's answer head, then
    // each slot's first, second and third segment; and so on, session after session.
    const std::vector<long long> items = {FlowRequestHeadBytes(settings), FlowAnswerHeadBytes(settings), kSegmentBytes,
                                          kSegmentBytes, 100};
    long long atNs = 0;
    long long firstBodyNs = 0;
    FlowCounters counted;
    for (int session = 0; session < 3; ++session) {
        for (std::size_t item = 0; item < items.size(); ++item) {
            for (long long slot = 0; slot < kSlots; ++slot) {
                atNs += (items[item] + kOverhead) * 8;
                (item == 0 ? counted.requestsSent : item == 1 ? counted.answersReceived : counted.dataSegments) += 1;
                counted.bytes += item >= 2 ? items[item] : 0;
                SCOPED_TRACE(::testing::Message() << "session " << session << ", item " << item << ", slot " << slot);
                const FlowCounters at = flow.countersAt(atNs);
                EXPECT_EQ(at.requestsSent, counted.requestsSent);
                EXPECT_EQ(at.answersReceived, counted.answersReceived);
                EXPECT_EQ(at.dataSegments, counted.dataSegments);
                EXPECT_EQ(at.bytes, counted.bytes);
                const FlowCounters before = flow.countersAt(atNs - 1);
                EXPECT_EQ(before.requestsSent + before.answersReceived + before.dataSegments,
                          counted.requestsSent + counted.answersReceived + counted.dataSegments - 1);
                // Each body segment is stamped as it arrives, and left as it
                // arrived (no latency); the first is the first slot's.
                if (item >= 2) {
                    firstBodyNs = firstBodyNs == 0 ? atNs : firstBodyNs;
                    EXPECT_EQ(at.firstBodyReceivedNs, firstBodyNs);
                    EXPECT_EQ(at.lastBodyReceivedNs, atNs);
                    EXPECT_EQ(at.firstBodySentNs, firstBodyNs);
                    EXPECT_EQ(at.lastBodySentNs, atNs);
                }
                // The client sends a SYN as each slot's session begins, its
                // FIN and last ACK (no latency) as it ends, with the cohort's
                // last segment, which begins the next; and an ACK for each
                // body segment that arrived.
                const bool ends = item + 1 == items.size() && slot + 1 == kSlots;
                const long long ended = (session + (ends ? 1 : 0)) * kSlots;
                EXPECT_EQ(at.clientSent.segments, at.dataSegments + ended + kSlots + 2 * ended);
                EXPECT_EQ(at.clientSent.syns, ended + kSlots);
            }
        }
    }
    EXPECT_EQ(flow.countersAt(atNs).sessionsCompleted, 3 * kSlots);
    EXPECT_EQ(flow.countersAt(atNs).firstRequestSentNs, (items[0] + kOverhead) * 8);
}

struct HeadChangeRow {
    std::string name;
    long long oneWayNs;
    // When the pace doubles, and when the request's and the answer's heads
    // then leave, all of them.
    long long changeNs;
    long long requestLeavesNs;
    long long answerLeavesNs;
};

// A pace that changes while a head is on the wire: the part of it that went
// out stays, the rest and what follows go at the new pace.
TEST(HttpFlowTest, APaceChangeKeepsThePartOfAHeadOnTheWireThatWentOut)
{
    FlowSettings settings;
    settings.sessionSize = kSegmentBytes;
    const long long requestNs = (FlowRequestHeadBytes(settings) + kOverhead) * 8;
    const long long answerNs = (FlowAnswerHeadBytes(settings) + kOverhead) * 8;
    const long long answerSent = answerNs / 4;
    const std::vector<HeadChangeRow> rows = {
        {"a third of the request's head went out", 0, requestNs / 3, requestNs / 3 + 2 * (requestNs - requestNs / 3),
         requestNs / 3 + 2 * (requestNs - requestNs / 3) + 2 * answerNs},
        {"the request's head travels", kMs, 2 * kMs + requestNs + kMs / 2, 2 * kMs + requestNs,
         3 * kMs + requestNs + 2 * answerNs},
        {"a quarter of the answer's head went out", kMs, 3 * kMs + requestNs + answerSent, 2 * kMs + requestNs,
         3 * kMs + requestNs + answerSent + 2 * (answerNs - answerSent)},
    };
    for (const HeadChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        HttpFlow flow(0, settings, WirePlan(row.oneWayNs, 0), true, 1'000 * kMs);
        flow.repace(0, row.changeNs, 2 * kFullWire * 8);
        EXPECT_EQ(flow.countersAt(row.requestLeavesNs - 1).requestsSent, 0);
        EXPECT_EQ(flow.countersAt(row.requestLeavesNs).requestsSent, 1);
        EXPECT_EQ(flow.countersAt(row.answerLeavesNs - 1).answersSent, 0);
        EXPECT_EQ(flow.countersAt(row.answerLeavesNs).answersSent, 1);
        const long long segmentArrives = row.answerLeavesNs + 2 * kFullWire * 8 + row.oneWayNs;
        EXPECT_EQ(flow.countersAt(segmentArrives - 1).bytes, 0);
        EXPECT_EQ(flow.countersAt(segmentArrives).bytes, kSegmentBytes);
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
// counts: the bodies' bytes and segments as their receiver has them, the
// retransmissions as their sender sent them (cut by the total size, none of
// what the total leaves out), a cohort's slots taking turns on the line (the
// first figures were those of a search that was a binary search over loss
// counts throughout): a faster search must find the very same numbers.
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
         {4968791516445, 4968774739214, 16777231, 72544198772357420, 49687807378327, 49719843377},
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
         {3447189562336, 3446921126865, 268435471, 9223372036854775807, 14004949446114297, 13992076562793},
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
         {40846902027, 40846377724, 524303, 596360106888560, 408465826636, 8143199947},
         2626205554},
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
         {77116995900, 77116995900, 0, 1125899906842624, 771164320171, 15384557134},
         2626205554},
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
         {1000, 0, 1000, 70850881806020, 48528001237, 1455078735},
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
         {83774796, 83773796, 1000, 12231065823700, 8377442345, 8293769316},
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
         {275265202986, 275264202986, 1000000, 4018861578142560, 2752644916536, 688170927629},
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
        if (row.totalSize > 0 && row.endNs >= 0 && row.atNs >= row.endNs + row.oneWayNs) {
            // Cut by the total: the bodies' sender sent what arrived.
            EXPECT_EQ((std::vector<long long>{at.sentBytes, at.sentSegments}),
                      (std::vector<long long>{at.bytes, at.dataSegments}));
        }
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
