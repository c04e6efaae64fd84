// A lossy segment stream in closed form: each segment delivered exactly when
// its time, retransmissions included, has come, not a nanosecond earlier, also
// once its pace changed; a change keeps what was delivered and the part of the
// segment on the wire that went out.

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

} // namespace
} // namespace sim
