/*
 * Checks what a stream reports about its sent frames, as one snapshot of counters and as a history
 * of interval and cumulative samples. The traffic tests add a stream, get its result objects,
 * start the ports, advance the simulator's clock and then call Refresh(), because the objects keep
 * their old values until then. Frame count and spacing fix the expected numbers. Other tests count
 * requests in the journal, feed hand-made records to AcceptResult(), or look counters up in a bare
 * map without any server.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/CounterLookup.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/results/StreamResultData.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "rpc/CompositePacking.h"
#include "communication/commands/StreamResults.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

using StreamCounterId = Korbalux::Communication::Stream::CounterId;
using StreamCounters = Korbalux::Communication::Stream::Counters;

class StreamResultTest : public SenderReceiver {};

TEST_F(StreamResultTest, SnapshotCountsEveryFrameTheStreamSent)
{
    // 250 frames at 10000 ns apart take 2.5 ms, so all of them are out well before the 10 ms
    // advance ends.
    Stream* stream = AddStream(250, 10000);
    StreamResultSnapshot* snapshot = stream->ResultGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    snapshot->Refresh();

    EXPECT_EQ(snapshot->PacketCountGet(), 250);
    EXPECT_EQ(snapshot->ByteCountGet(), 250 * kFrameBytes);
    EXPECT_EQ(snapshot->FramesizeMinimumGet(), kFrameBytes);
    EXPECT_EQ(snapshot->FramesizeMaximumGet(), kFrameBytes);
    EXPECT_LT(snapshot->TimestampFirstGet(), snapshot->TimestampLastGet());
    EXPECT_LE(snapshot->TimestampLastGet(), snapshot->TimestampGet());
    // Between 250 frames lie 249 gaps of 10000 ns each.
    EXPECT_EQ(snapshot->TimestampLastGet() - snapshot->TimestampFirstGet(), 249 * 10000);
    EXPECT_GT(snapshot->RefreshTimestampGet(), 0);
}

TEST_F(StreamResultTest, ResultGetMakesOneSnapshotAndAsksOnce)
{
    Stream* stream = AddStream(10, 10000);
    // Adding the stream sends requests too; the journal is emptied so that only those of the two
    // ResultGet() calls are counted.
    sim.clearJournal();
    StreamResultSnapshot* first = stream->ResultGet();
    StreamResultSnapshot* second = stream->ResultGet();
    connection->Sync();
    EXPECT_EQ(first, second);
    // One request for two calls: the first makes the snapshot and fetches its counters, the second
    // returns the same object as it is.
    EXPECT_EQ(journal().count<Wire::Stream::Results::GetCounters>(), 1u);
}

TEST_F(StreamResultTest, SnapshotKeepsItsValuesUntilRefreshed)
{
    Stream* stream = AddStream(100, 10000);
    StreamResultSnapshot* snapshot = stream->ResultGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    // By now all 100 frames have been sent, but ResultGet() on an existing snapshot does not
    // refresh it, so the count is still that of its creation.
    EXPECT_EQ(stream->ResultGet()->PacketCountGet(), 0);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 100);
}

TEST_F(StreamResultTest, HistoryOverFiveIntervalsAddsUpToTheCumulativeCount)
{
    constexpr long long kIntervalNs = 10 * kMs;
    Stream* stream = AddStream(400, 100000); // 40 ms of traffic
    StreamResultHistory* history = stream->ResultHistoryGet();
    // The interval has to be set before the sampling that is to be measured, since changing it
    // starts the history anew.
    history->SamplingIntervalDurationSet(kIntervalNs);
    history->Refresh(); // the sampling starts here
    StartPorts();
    // Five intervals make 50 ms, longer than the 40 ms of traffic, so every frame falls into a
    // closed interval.
    sim.advanceClock(5 * kIntervalNs);
    history->Refresh();

    // Five closed intervals and the running one.
    ASSERT_EQ(history->IntervalLengthGet(), 6u);
    ASSERT_EQ(history->CumulativeLengthGet(), 6u);
    long long sum = 0;
    // Stops at 5 to leave out the running sample at index 5. Only the sum is checked, not the
    // share of each interval.
    for (unsigned int i = 0; i < 5; ++i) {
        StreamResultData* sample = history->IntervalGetByIndex(i);
        EXPECT_EQ(sample->TypeGet(), ResultDataType::Interval);
        EXPECT_EQ(sample->IntervalDurationGet(), kIntervalNs);
        sum += sample->PacketCountGet();
        if (i > 0) {
            // Neighbouring samples must be exactly one interval apart; a skipped or doubled
            // interval would show here.
            EXPECT_EQ(sample->TimestampGet() - history->IntervalGetByIndex(i - 1)->TimestampGet(), kIntervalNs);
        }
    }
    EXPECT_EQ(sum, 400);
    EXPECT_EQ(history->CumulativeGetByIndex(4)->PacketCountGet(), 400);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 400);
    EXPECT_EQ(history->CumulativeLatestGet()->TypeGet(), ResultDataType::Cumulative);
    // For intervals the latest is the last closed one, index 4, while the latest cumulative sample
    // is the running one, index 5.
    EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(4));
    EXPECT_EQ(history->CumulativeGetByTime(history->CumulativeGetByIndex(2)->TimestampGet()),
              history->CumulativeGetByIndex(2));
}

TEST_F(StreamResultTest, RunningSampleKeepsItsTimestampAndIsUpdatedInPlace)
{
    Stream* stream = AddStream(1000, 100000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    StartPorts();
    // No interval is set here: the test rests on the default being longer than the 20 ms that pass
    // in all, so that no interval closes between the two refreshes.
    sim.advanceClock(10 * kMs);
    history->Refresh();
    const std::size_t length = history->CumulativeLengthGet();
    StreamResultData* running = history->CumulativeLatestGet();
    const long long timestamp = running->TimestampGet();

    sim.advanceClock(10 * kMs);
    history->Refresh();
    EXPECT_EQ(history->CumulativeLengthGet(), length);
    // The same object, not merely an equal one: pointers a caller holds to the running sample must
    // see the new counts.
    EXPECT_EQ(history->CumulativeLatestGet(), running);
    EXPECT_EQ(running->TimestampGet(), timestamp);
    // The snapshot is first made here, with the clock where the history's refresh left it, so both
    // describe the same moment and their counts must agree.
    StreamResultSnapshot* snapshot = stream->ResultGet();
    EXPECT_GT(running->PacketCountGet(), 100);
    EXPECT_EQ(running->PacketCountGet(), snapshot->PacketCountGet());
}

TEST_F(StreamResultTest, BufferKeepsTheConfiguredNumberOfSamples)
{
    constexpr long long kIntervalNs = 1 * kMs;
    Stream* stream = AddStream(-1, 100000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kIntervalNs);
    history->SamplingBufferLengthSet(3);
    StartPorts();
    history->Refresh();
    sim.advanceClock(20 * kIntervalNs);
    // Drops the samples held locally, as a refresh merges new ones into them. What the next
    // refresh brings is then just what the server's buffer kept: 3 samples, although 20 intervals
    // have passed.
    history->Clear();
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), 3u);
    EXPECT_EQ(history->CumulativeLengthGet(), 3u);
}

TEST_F(StreamResultTest, SamplingSettingsAreAskedOnceAndCachedAfterASet)
{
    Stream* stream = AddStream(10, 10000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    sim.clearJournal();
    const long long interval = history->SamplingIntervalDurationGet();
    EXPECT_GT(interval, 0);
    // The second read is answered from the cached value, which the request count of 1 below
    // confirms.
    EXPECT_EQ(history->SamplingIntervalDurationGet(), interval);
    EXPECT_GT(history->SamplingBufferLengthGet(), 0);
    connection->Sync();
    EXPECT_EQ(journal().count<Wire::Stream::Results::GetIntervalDuration>(), 1u);
    EXPECT_EQ(journal().count<Wire::Stream::Results::GetBufferLength>(), 1u);

    history->SamplingIntervalDurationSet(5 * kMs);
    history->SamplingBufferLengthSet(7);
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 5 * kMs);
    EXPECT_EQ(history->SamplingBufferLengthGet(), 7);
    connection->Sync();
    // Still 1 although the getter was called again after the set: a successful set stores the new
    // value, so no request is needed to learn it.
    EXPECT_EQ(journal().count<Wire::Stream::Results::GetIntervalDuration>(), 1u);

    // A fresh reader sees what the server now holds.
    EXPECT_EQ(
        connection->client.send<Korbalux::Communication::Stream::Results::GetIntervalDuration>(stream->getRemoteId()),
        5 * kMs);
}

TEST_F(StreamResultTest, RefusedSettingKeepsTheCachedValueAndTheSamples)
{
    Stream* stream = AddStream(10, 10000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    history->SamplingIntervalDurationSet(2 * kMs);
    history->Refresh();
    const std::size_t samples = history->CumulativeLengthGet();
    // With no samples held, an unchanged length after the refusal would say nothing.
    ASSERT_GT(samples, 0u);
    // ADD_FAILURE() records a missing exception without leaving the test, so the state below is
    // checked either way.
    try {
        history->SamplingIntervalDurationSet(0);
        ADD_FAILURE() << "a zero interval was accepted";
    } catch (const std::exception& error) {
        SUCCEED() << error.what();
    }
    // The cached interval may be replaced only after the server has accepted the new one; a
    // refused 0 must leave 2 ms in place.
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 2 * kMs);
    EXPECT_EQ(history->CumulativeLengthGet(), samples);
}

TEST_F(StreamResultTest, ResultClearEmptiesSnapshotAndHistoryUntilTheNextRefresh)
{
    Stream* stream = AddStream(100, 10000);
    StreamResultSnapshot* snapshot = stream->ResultGet();
    StreamResultHistory* history = stream->ResultHistoryGet();
    StartPorts();
    sim.advanceClock(10 * kMs);
    snapshot->Refresh();
    history->Refresh();
    const long long refreshed = history->RefreshTimestampGet();

    // Clears the server's counters along with the local results. All 100 frames went out within
    // the first millisecond, so the counts after the next refresh stay at zero.
    stream->ResultClear();
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_THROW(snapshot->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(history->CumulativeLengthGet(), 0u);
    EXPECT_EQ(history->IntervalLengthGet(), 0u);
    // Unlike the snapshot, whose refresh time falls back to 0, the history keeps the time of its
    // last refresh while its lists are empty.
    EXPECT_EQ(history->RefreshTimestampGet(), refreshed);
    EXPECT_THROW(history->CumulativeLatestGet(), PrivateExceptions::OutOfRange);

    snapshot->Refresh();
    history->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 0);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 0);
}

TEST_F(StreamResultTest, HistoryLookupsOutsideTheListsAreOutOfRange)
{
    Stream* stream = AddStream(10, 10000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    // The length is one past the last valid index, the nearest value that must be refused.
    const unsigned int length = static_cast<unsigned int>(history->IntervalLengthGet());
    EXPECT_THROW(history->IntervalGetByIndex(length), PrivateExceptions::OutOfRange);
    // Lookup by time needs a sample with exactly this timestamp, and none has it.
    EXPECT_THROW(history->CumulativeGetByTime(-12345), PrivateExceptions::OutOfRange);
    history->Clear();
    EXPECT_THROW(history->IntervalLatestGet(), PrivateExceptions::OutOfRange);
}

// A history fed records by hand, as a batched refresh hands them over.
StreamCounters StreamCounterMap(std::initializer_list<std::pair<StreamCounterId, long long>> entries)
{
    // An id given twice keeps its last value.
    StreamCounters map;
    for (const auto& [id, value] : entries) {
        map[id] = value;
    }
    return map;
}

TEST_F(StreamResultTest, SampleWithoutTimestampNeverBlocksLaterMerges)
{
    Stream* stream = AddStream(10, 10000);
    StreamResultHistory* history = stream->ResultHistoryGet();
    history->Clear();
    using Record = Korbalux::Communication::Stream::History;
    // The third argument holds the cumulative samples. This one has no timestamp, so it is
    // appended and can never be matched by a later record.
    history->AcceptResult(Record(1, {}, {StreamCounterMap({{StreamCounterId::PacketCount, 1}})}));
    history->AcceptResult(
        Record(2, {}, {StreamCounterMap({{StreamCounterId::PacketCount, 2}, {StreamCounterId::Timestamp, 100}})}));
    // Has the same timestamp as the sample before, so it updates that one in place: its count goes
    // from 2 to 3 and the length stays 2.
    history->AcceptResult(
        Record(3, {}, {StreamCounterMap({{StreamCounterId::PacketCount, 3}, {StreamCounterId::Timestamp, 100}})}));

    ASSERT_EQ(history->CumulativeLengthGet(), 2u);
    EXPECT_THROW(history->CumulativeGetByIndex(0)->TimestampGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(history->CumulativeGetByIndex(1)->PacketCountGet(), 3);
    // The refresh time is that of the last record accepted, not the timestamp of a sample.
    EXPECT_EQ(history->RefreshTimestampGet(), 3);
}

TEST(CounterLookupTest, MissingCounterIsUnavailableAndNamed)
{
    const StreamCounters map = StreamCounterMap({{StreamCounterId::PacketCount, 5}});
    EXPECT_EQ(GetCounter(map, StreamCounterId::PacketCount), 5);
    // The two lookups differ for a missing counter: TryGetCounter() gives an empty optional,
    // GetCounter() throws.
    EXPECT_FALSE(TryGetCounter(map, StreamCounterId::TimestampFirst).has_value());
    // Caught by hand rather than with EXPECT_THROW because the message is examined too: it has to
    // name the counter that is missing.
    try {
        GetCounter(map, StreamCounterId::TimestampFirst);
        FAIL() << "no exception";
    } catch (const PrivateExceptions::CounterUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("TimestampFirst"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace API::Testing
