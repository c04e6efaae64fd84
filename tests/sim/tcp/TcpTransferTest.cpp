// A lossy segment stream in closed form: each segment delivered exactly when
// its time, retransmissions included, has come, not a nanosecond earlier, also
// once its pace changed; a change keeps what was delivered and the part of the
// segment on the wire that went out; a segment shorter than a full one takes
// its own bytes' time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/tcp/TcpTransfer.h"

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

// A change of pace at a data time.
struct Change {
    long long atNs;
    long long paceNs;
};

struct PacedRow {
    std::string name;
    std::vector<Change> changes;
};

TEST(SegmentStreamTest, DeliversEachSegmentExactlyWhenItsTimeHasComeHoweverItsPaceChanged)
{
    const std::vector<PacedRow> rows = {
        {"one pace", {}},
        {"slower, then faster again", {{50 * kMs, 4 * 12'304}, {300 * kMs, 12'304}}},
        {"many changes, two at one moment", {{kMs, 99'999}, {kMs, 24'608}, {kMs + 7, 3'000}, {9 * kMs, 77'777}}},
    };
    for (const PacedRow& row : rows) {
        SCOPED_TRACE(row.name);
        SegmentStream stream = LossyStream();
        for (const Change& change : row.changes) {
            const long long before = stream.within(change.atNs, 1LL << 40);
            stream.paceFrom(change.atNs, change.paceNs);
            // What was delivered stays delivered, at its time.
            EXPECT_EQ(stream.within(change.atNs, 1LL << 40), before);
        }
        for (long long segments : {1LL, 2LL, 49LL, 50LL, 1000LL, 123456LL}) {
            EXPECT_EQ(stream.within(stream.timeOf(segments), 1LL << 40), segments) << segments;
            EXPECT_EQ(stream.within(stream.timeOf(segments) - 1, 1LL << 40), segments - 1) << segments;
        }
        EXPECT_EQ(stream.within(stream.timeOf(1000), 10), 10);
    }
    EXPECT_GT(LossyStream().lostAmong(100000), 1000);
}

TEST(SegmentStreamTest, ANewPaceKeepsThePartOfTheSegmentOnTheWireThatWentOut)
{
    SegmentStream stream;
    stream.paceNs = 1'000;
    // A quarter of the fourth segment went out at 3,250 ns: the rest takes
    // three quarters of the new pace.
    stream.paceFrom(3'250, 4'000);
    EXPECT_EQ(stream.timeOf(3), 3'000);
    EXPECT_EQ(stream.timeOf(4), 3'250 + 3'000);
    EXPECT_EQ(stream.timeOf(5), 3'250 + 3'000 + 4'000);
    EXPECT_EQ(stream.currentPaceNs(), 4'000);
    EXPECT_EQ(stream.fastestPaceNs(), 1'000);

    // Before any segment went out, the new pace is the stream's from its start.
    SegmentStream fresh;
    fresh.paceNs = 1'000;
    fresh.paceFrom(0, 250);
    EXPECT_EQ(fresh.timeOf(4), 1'000);
}

// A full segment of 1460 bytes with 54 of headers and 24 of FCS, preamble and
// gap, and its time on a 1 Gbit/s line.
constexpr long long kFullWire = 1460 + 54 + 24;
constexpr long long kFullPaceNs = kFullWire * 8;

struct LayoutRow {
    std::string name;
    long long sessionBytes;
    // The wire bytes of each segment of a session, in order.
    std::vector<long long> segmentWire;
};

// Each segment takes its own bytes' time on the wire: a session's last
// segment, shorter than the others, a part of the pace, however the sessions
// follow each other and whatever the losses.
TEST(SegmentStreamTest, EachSegmentTakesTheWireTimeOfItsOwnBytes)
{
    const std::vector<LayoutRow> rows = {
        {"sessions of one byte", 1, {1 + 78}},
        {"sessions of a full segment", 1460, {kFullWire}},
        {"a full segment and one byte", 1461, {kFullWire, 1 + 78}},
        {"three full segments and a hundred bytes", 3 * 1460 + 100, {kFullWire, kFullWire, kFullWire, 100 + 78}},
    };
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.name);
        SegmentStream stream = LossyStream();
        stream.paceNs = kFullPaceNs;
        stream.layout = WireLayout::Sessions(kFullWire, 1460, row.sessionBytes);
        const long long perSession = static_cast<long long>(row.segmentWire.size());
        long long wire = 0;
        for (long long segment = 1; segment <= 5 * perSession; ++segment) {
            wire += row.segmentWire[(segment - 1) % perSession];
            const long long expected = wire * 8 + stream.lostAmong(segment) * stream.retransmitNs;
            ASSERT_EQ(stream.timeOf(segment), expected) << segment;
            EXPECT_EQ(stream.within(expected, 1LL << 40), segment) << segment;
            EXPECT_EQ(stream.within(expected - 1, 1LL << 40), segment - 1) << segment;
        }
    }
}

TEST(SegmentStreamTest, ANewPaceKeepsThePartOfAShortSegmentThatWentOut)
{
    SegmentStream stream;
    stream.paceNs = kFullWire;
    // Sessions of one byte: each segment takes 79 ns; 21 of the second's went
    // out at 100 ns, the rest (58 ns) goes at twice that time.
    stream.layout = WireLayout::Sessions(kFullWire, 1460, 1);
    stream.paceFrom(100, 2 * kFullWire);
    EXPECT_EQ(stream.timeOf(1), 79);
    EXPECT_EQ(stream.timeOf(2), 100 + 2 * 58);
    EXPECT_EQ(stream.timeOf(3), 100 + 2 * 58 + 2 * 79);
    EXPECT_EQ(stream.within(100 + 2 * 58 - 1, 1LL << 40), 1);
    EXPECT_EQ(stream.within(100 + 2 * 58, 1LL << 40), 2);
}

} // namespace
} // namespace sim
