/*
 * Sends simulated streams and checks what a frame's snapshot, its history and its size modifier's
 * result report about them. The traffic tests share one order: fetch the result objects, start the
 * ports, advance the simulator's clock past the end of the stream, then refresh and read. Two
 * other tests need no traffic: one passes records straight to AcceptResult, the other counts
 * requests in the simulator's journal. Clearing is covered at both levels, from the frame
 * downwards and on the size modifier alone.
 */
#include <gtest/gtest.h>

#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/results/FrameResultData.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/FrameResultSnapshot.h"
#include "api/results/FrameSizeModifierResultSnapshot.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

class FrameResultTest : public SenderReceiver {};

TEST_F(FrameResultTest, FrameSnapshotAndHistoryCountWhatTheFrameSent)
{
    // 120 frames 10000 ns apart take about 1.2 ms, so the 10 ms clock step below outlasts the
    // stream and the counts are final.
    Stream* stream = AddStream(120, 10000);
    Frame* frame = stream->FrameGet().front();
    FrameResultSnapshot* snapshot = frame->ResultGet();
    FrameResultHistory* history = frame->ResultHistoryGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    snapshot->Refresh();
    history->Refresh();

    EXPECT_EQ(snapshot->PacketCountGet(), 120);
    EXPECT_EQ(snapshot->ByteCountGet(), 120 * kFrameBytes);
    EXPECT_LE(snapshot->TimestampFirstGet(), snapshot->TimestampLastGet());
    EXPECT_EQ(snapshot->IntervalDurationGet(), history->SamplingIntervalDurationGet());
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 120);
    EXPECT_EQ(history->CumulativeLatestGet()->ParentGet(), history);
}

TEST_F(FrameResultTest, SizeModifierCountsPacketsPerSize)
{
    Stream* stream = AddStream(40, 10000);
    Frame* frame = stream->FrameGet().front();
    FrameSizeModifierGrowing* modifier = frame->ModifierSizeGrowingSet();
    // The range covers four sizes, 64 to 67. The counts are summed instead of compared one by one,
    // so the test does not fix how the 40 packets spread over them.
    modifier->MinimumSet(64);
    modifier->MaximumSet(67);
    FrameSizeModifierResultSnapshot* result = modifier->ResultGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    result->Refresh();

    EXPECT_EQ(result->PacketCountGet(), 40);
    long long perSize = 0;
    for (int size = 64; size <= 67; ++size) {
        perSize += result->PacketCountGet(size);
    }
    EXPECT_EQ(perSize, 40);
    // A size outside the range, even a negative one, reads as zero and does not throw.
    EXPECT_EQ(result->PacketCountGet(63), 0);
    EXPECT_EQ(result->PacketCountGet(-1), 0);
    EXPECT_EQ(result->PacketCountBelowMinimumGet(), 0);
    EXPECT_EQ(result->PacketCountAboveMaximumGet(), 0);
    EXPECT_EQ(result->FramesizeMinimumGet(), 64);
    EXPECT_EQ(result->FramesizeMaximumGet(), 67);
}

// A record without the interval duration takes it from the history of what the
// snapshot counts: the stream's, the frame's, and for a size modifier its
// frame's.
TEST_F(FrameResultTest, SnapshotsTakeAMissingIntervalFromTheirOwnersHistory)
{
    namespace Wire = Korbalux::Communication;
    Stream* stream = AddStream(40, 10000);
    Frame* frame = stream->FrameGet().front();
    // The stream and the frame get different durations, so a snapshot that asked the wrong history
    // would show the wrong number.
    stream->ResultHistoryGet()->SamplingIntervalDurationSet(2 * kMs);
    frame->ResultHistoryGet()->SamplingIntervalDurationSet(3 * kMs);
    FrameSizeModifierResultSnapshot* sizes = frame->ModifierSizeGrowingSet()->ResultGet();

    stream->ResultGet()->AcceptResult(Wire::Stream::StreamResult(42, {}));
    frame->ResultGet()->AcceptResult(Wire::Frame::Result(42, {}));
    sizes->AcceptResult(Wire::Frame::FrameSizeModifierResult{42, {}, {}});

    EXPECT_EQ(stream->ResultGet()->IntervalDurationGet(), 2 * kMs);
    EXPECT_EQ(frame->ResultGet()->IntervalDurationGet(), 3 * kMs);
    EXPECT_EQ(sizes->IntervalDurationGet(), 3 * kMs);
}

TEST_F(FrameResultTest, FrameResultClearReachesHistorySnapshotAndSizeModifier)
{
    Stream* stream = AddStream(50, 10000);
    Frame* frame = stream->FrameGet().front();
    FrameSizeModifierGrowing* modifier = frame->ModifierSizeGrowingSet();
    FrameResultSnapshot* snapshot = frame->ResultGet();
    FrameResultHistory* history = frame->ResultHistoryGet();
    FrameSizeModifierResultSnapshot* result = modifier->ResultGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    snapshot->Refresh();
    result->Refresh();

    // One clear on the frame must reach three objects. Totals then throw until the next refresh,
    // while the count for a single size reads zero.
    frame->ResultClear();
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_THROW(snapshot->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(history->CumulativeLengthGet(), 0u);
    EXPECT_EQ(result->RefreshTimestampGet(), 0);
    EXPECT_EQ(result->PacketCountGet(60), 0);
    EXPECT_THROW(result->PacketCountGet(), PrivateExceptions::CounterUnavailable);

    // The refreshed count is 0, not 50, so the clear also reset the server's counter.
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 0);
}

TEST_F(FrameResultTest, SizeModifierClearSendsNothing)
{
    Stream* stream = AddStream(5, 10000);
    FrameSizeModifierGrowing* modifier = stream->FrameGet().front()->ModifierSizeGrowingSet();
    // The result object is created before the journal is emptied, so requests made for its
    // creation are not counted.
    modifier->ResultGet();
    sim.clearJournal();
    modifier->ResultClear();
    connection->Sync();
    EXPECT_EQ(sim.journal().size(), 1u); // the Sync itself
}

} // namespace
} // namespace API::Testing
