/*
 * Drives two ports of a simulated server on a manual clock, sends frames from one to the other and
 * compares the receiving port's snapshot and sample history with figures worked out from the
 * traffic. A test sets up a stream, starts the ports, advances the clock and then refreshes,
 * because a result object keeps its old counters until a refresh or an accepted batch reply
 * replaces them. The simulator's journal of commands shows how many requests an operation cost,
 * and injected faults supply short or odd replies to the merging code. The last tests need no
 * server: they call the function that combines unicast and broadcast counters directly, and the
 * name conversion of the counter types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "communication/commands/Port.h"
#include "api/results/BurstmillPortResultData.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "api/results/BurstmillPortResultRxData.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "communication/commands/PortResults.h"
#include "api/server/BurstmillInterface.h"
#include "api/stream/Stream.h"
#include "communication/ResultRecords.h"
#include "rpc/CompositePacking.h"
#include "sim/SimServer.h"
#include "sim/port/PortObject.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

using Korbalux::Communication::Trigger::CounterId;
using Counters = BurstmillPortResultRxData::Counters;
namespace Port = Korbalux::Communication::Port;

// Builds a counter map holding just the listed ids. An id left out is absent, not zero, and the
// tests depend on that difference: an IntervalDuration of 0 is a value, a missing one makes the
// reader look elsewhere. If an id is listed twice, the later value wins.
Counters Map(std::initializer_list<std::pair<CounterId, long long>> entries)
{
    Counters map;
    for (const auto& [id, value] : entries) {
        map[id] = value;
    }
    return map;
}

// `sender` transmits to `receiver` once both are started.
class PortResultTest : public SenderReceiver {
protected:
    // The default gives the manual clock; a derived fixture passes another configuration to run
    // the same helpers against a different server profile.
    explicit PortResultTest(sim::SimConfig config = ManualClockConfig()) : SenderReceiver(std::move(config)) {}

    // A stream of `count` frames to `destination`, one every `gapNs`, sent at once.
    void Send(const std::string& destination, long long count, long long gapNs)
    {
        streams.clear(); // a port start would restart them too
        Sync();
        // The frames arrive as the caller advances the clock, which has to cover count * gapNs:
        // 1000 frames at 10000 ns need 10 ms, so the callers advance by more than that.
        AddStreamTo(destination, count, gapNs);
        StartPorts();
    }
};

// Both passes use the same receiver without clearing it, so the second one starts from the counts
// of the first and has to expect them on the side it does not send to.
TEST_F(PortResultTest, FramesReachTheDestinationCountersByKind)
{
    struct Row {
        const char* name;
        bool broadcast;
    };
    for (const Row& row : {Row{"unicast to the receiver's MAC", false}, Row{"broadcast", true}}) {
        SCOPED_TRACE(row.name);
        // In the second pass this is the snapshot already held, last refreshed in the first pass,
        // so it reads 1000 without a new request.
        const long long before = receiver->ResultGet()->RxAllGet()->PacketCountGet();
        Send(row.broadcast ? "ff:ff:ff:ff:ff:ff" : MacOf(receiver), 1000, 10000);
        sim.advanceClock(20 * kMs);
        BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
        // ResultGet hands back the existing snapshot as it stands; without this refresh it would
        // still show the counts from before the frames were sent.
        snapshot->Refresh();

        BurstmillPortResultRxData* counted = row.broadcast ? snapshot->RxBroadcastGet() : snapshot->RxUnicastGet();
        BurstmillPortResultRxData* other = row.broadcast ? snapshot->RxUnicastGet() : snapshot->RxBroadcastGet();
        // In the unicast pass no broadcast has arrived yet, so the other side is 0. In the
        // broadcast pass the other side is unicast, still holding the 1000 frames of the first
        // pass, which is the value of before.
        const long long otherBefore = row.broadcast ? before : 0;
        EXPECT_EQ(counted->PacketCountGet(), 1000);
        EXPECT_EQ(counted->ByteCountGet(), 1000 * kFrameBytes);
        // The checksum adds 4 bytes to each frame, so 1000 frames differ by 4000 bytes from the
        // plain byte count.
        EXPECT_EQ(counted->ByteCountWithCRCGet(), 1000 * (kFrameBytes + 4));
        EXPECT_EQ(other->PacketCountGet(), otherBefore);
        EXPECT_EQ(snapshot->RxAllGet()->PacketCountGet(), before + 1000);
        EXPECT_EQ(snapshot->TimestampGet(), sim.clockNs());
        EXPECT_EQ(snapshot->RefreshTimestampGet(), sim.clockNs());
        EXPECT_EQ(snapshot->IntervalDurationGet(), receiver->ResultHistoryGet()->SamplingIntervalDurationGet());
        EXPECT_EQ(sender->ResultGet()->RxAllGet()->PacketCountGet(), 0);
        // The next pass replaces the stream and starts the ports again, so both are stopped first.
        sender->Stop();
        receiver->Stop();
    }
}

TEST_F(PortResultTest, HistoryOverFiveIntervalsSumsToTheCumulativeAndUpdatesTheRunningSampleInPlace)
{
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kMs);
    history->SamplingBufferLengthSet(10);
    history->Refresh(); // sampling restarts here
    ASSERT_EQ(history->IntervalLengthGet(), 1u);
    // Kept to check below that a refresh fills this same object, so that a pointer a caller holds
    // to the running sample stays valid when its interval closes.
    BurstmillPortResultData* running = history->IntervalGetByIndex(0);
    const long long start = sim.clockNs();
    // A sample is stamped with the end of its interval, even while it is still running: the first
    // one ends 1 ms after sampling started.
    EXPECT_EQ(running->TimestampGet(), start + kMs);

    Send(MacOf(receiver), 1000, 4 * kMs / 1000); // 4 ms of frames
    // The clock stops exactly on the fifth boundary, which closes five intervals and opens the
    // sixth. The 4 ms of frames thus lie within closed intervals, with room for the last arrivals.
    sim.advanceClock(5 * kMs);
    history->Refresh();

    ASSERT_EQ(history->IntervalLengthGet(), 6u); // five closed and the running one
    ASSERT_EQ(history->CumulativeLengthGet(), 6u);
    // The sample that was running at the first refresh is now the oldest closed one. It was
    // completed in place, not stored a second time beside its unfinished state.
    EXPECT_EQ(history->IntervalGetByIndex(0), running);
    long long sum = 0;
    for (BurstmillPortResultData* sample : history->IntervalGet()) {
        sum += sample->RxAllGet()->PacketCountGet();
    }
    EXPECT_EQ(sum, 1000);
    EXPECT_GT(running->RxUnicastGet()->PacketCountGet(), 0);
    EXPECT_EQ(history->CumulativeLatestGet()->RxAllGet()->PacketCountGet(), 1000);
    // The latest interval is the last closed one, index 4 of six; index 5 is still running and its
    // counts are incomplete.
    EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(4));
    // Index k ends at start + (k + 1) ms, so the sample stamped start + 3 ms is index 2. The
    // lookup needs the exact stamp: one nanosecond later finds nothing and throws instead of
    // giving the nearest sample.
    EXPECT_EQ(history->IntervalGetByTime(start + 3 * kMs), history->IntervalGetByIndex(2));
    EXPECT_EQ(history->IntervalLatestGet()->IntervalDurationGet(), kMs);
    EXPECT_THROW(history->IntervalGetByTime(start + 3 * kMs + 1), PrivateExceptions::OutOfRange);
    EXPECT_THROW(history->CumulativeGetByIndex(6), PrivateExceptions::OutOfRange);
}

// Unicast frames of 64 bytes every 10 us and, alongside, five broadcast frames
// of 100 bytes every 3 ms: each side carries its own first and last arrival and
// sizes once it received something, and the combined set takes the earlier
// first, the later last and the wider sizes. So do the history's intervals,
// each over its own frames.
TEST_F(PortResultTest, ArrivalTimesAndFrameSizesAreCountedPerSideAndCombined)
{
    BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    history->SamplingIntervalDurationSet(5 * kMs);
    snapshot->Refresh();
    // Before the first arrival there is no smallest size or first time to report, so the readers
    // throw where a 0 could be taken for a measured value.
    EXPECT_THROW(snapshot->RxUnicastGet()->FramesizeMinimumGet(), PrivateExceptions::CounterUnavailable)
        << "nothing arrived yet";
    EXPECT_THROW(snapshot->RxAllGet()->TimestampFirstGet(), PrivateExceptions::CounterUnavailable);

    AddStream(1000, 10 * kMs / 1000);
    Stream* broadcast = AddStreamTo("ff:ff:ff:ff:ff:ff", 5, 3 * kMs);
    // The hex string spells the whole frame: 28 digits for the 14 header bytes with the broadcast
    // destination first, then 172 zeros for the other 86 bytes, 100 bytes together. The size
    // differs from the unicast frames so that minimum and maximum tell the two sides apart.
    broadcast->FrameGet().front()->BytesSet("ffffffffffff00005e0053aa0800" + std::string(2 * (100 - 14), '0'));
    // Between two unicast frames, so that none waits behind another on the
    // receiving line.
    broadcast->InitialTimeToWaitSet(5 * kMs / 1000);
    StartPorts();
    // Long enough for both streams: the unicast frames take about 10 ms, the last broadcast leaves
    // a little after 12 ms.
    sim.advanceClock(20 * kMs);
    snapshot->Refresh();

    BurstmillPortResultRxData* unicast = snapshot->RxUnicastGet();
    BurstmillPortResultRxData* broadcasts = snapshot->RxBroadcastGet();
    BurstmillPortResultRxData* all = snapshot->RxAllGet();
    EXPECT_EQ(unicast->FramesizeMinimumGet(), kFrameBytes);
    EXPECT_EQ(unicast->FramesizeMaximumGet(), kFrameBytes);
    // A run of n frames has n - 1 gaps: 999 * 10 us is 9.99 ms here, and 4 * 3 ms is 12 ms for the
    // broadcasts below.
    EXPECT_EQ(unicast->TimestampLastGet() - unicast->TimestampFirstGet(), 999 * 10 * kMs / 1000);
    EXPECT_EQ(broadcasts->FramesizeMinimumGet(), 100);
    EXPECT_EQ(broadcasts->FramesizeMaximumGet(), 100);
    EXPECT_EQ(broadcasts->TimestampLastGet() - broadcasts->TimestampFirstGet(), 4 * 3 * kMs);
    EXPECT_LE(broadcasts->TimestampLastGet(), sim.clockNs());

    EXPECT_EQ(all->FramesizeMinimumGet(), kFrameBytes);
    EXPECT_EQ(all->FramesizeMaximumGet(), 100);
    EXPECT_EQ(all->TimestampFirstGet(), std::min(unicast->TimestampFirstGet(), broadcasts->TimestampFirstGet()));
    // The broadcasts go on about 2 ms after the last unicast frame, so the combined last arrival
    // has to come from their side.
    EXPECT_EQ(all->TimestampLastGet(), broadcasts->TimestampLastGet());

    history->Refresh();
    long long intervalsWithFrames = 0;
    for (BurstmillPortResultData* sample : history->IntervalGet()) {
        BurstmillPortResultRxData* side = sample->RxBroadcastGet();
        const long long end = sample->TimestampGet();
        // An interval in which no broadcast arrived has a packet count of 0 but no arrival times,
        // the same rule as for the untouched snapshot above.
        if (side->PacketCountGet() == 0) {
            EXPECT_THROW(side->TimestampFirstGet(), PrivateExceptions::CounterUnavailable);
            continue;
        }
        ++intervalsWithFrames;
        // An interval excludes its start and includes its end, so a frame arriving exactly on a
        // boundary belongs to the interval that closes there and is not counted twice.
        EXPECT_GT(side->TimestampFirstGet(), end - 5 * kMs);
        EXPECT_LE(side->TimestampLastGet(), end);
        EXPECT_EQ(side->TimestampLastGet() - side->TimestampFirstGet(), (side->PacketCountGet() - 1) * 3 * kMs);
        EXPECT_EQ(side->FramesizeMinimumGet(), 100);
    }
    // The broadcasts span 12 ms, more than two intervals of 5 ms can hold, and their 3 ms gaps are
    // too short to skip an interval, so at least three intervals carry some.
    EXPECT_GE(intervalsWithFrames, 3);
    EXPECT_EQ(history->CumulativeLatestGet()->RxAllGet()->FramesizeMaximumGet(), 100);
}

TEST_F(PortResultTest, TheBufferKeepsTheConfiguredNumberOfSamples)
{
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kMs);
    history->SamplingBufferLengthSet(3);
    history->Refresh();
    sim.advanceClock(50 * kMs);
    const long long asked = static_cast<long long>(sim.journal().size());

    // A new history object starts without samples of its own, so what it holds after construction
    // is what the server kept, not what earlier refreshes had merged on the client.
    ChildObject<BurstmillPortResultHistory> fresh(new BurstmillPortResultHistory(*receiver));
    EXPECT_EQ(fresh.Get()->IntervalLengthGet(), 3u);
    // The three kept samples end 1 ms before now, now, and 1 ms from now, the last being the
    // running one. The oldest is therefore stamped one interval before the clock.
    EXPECT_EQ(fresh.Get()->IntervalGetByIndex(0)->TimestampGet(), sim.clockNs() - kMs);
    // Construction costs one request, and reading the length and a sample adds none.
    EXPECT_EQ(static_cast<long long>(sim.journal().size()), asked + 1);
}

TEST_F(PortResultTest, SamplingSettingsAreSetReadAndRefusedOutOfRange)
{
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    // One second is the interval in force before anything is set.
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 1000000000);
    history->SamplingIntervalDurationSet(250 * kMs);
    history->SamplingBufferLengthSet(7);
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 250 * kMs);
    EXPECT_EQ(history->SamplingBufferLengthGet(), 7);
    // The interval belongs to the interface: a port elsewhere keeps its own.
    EXPECT_EQ(sender->ResultHistoryGet()->SamplingIntervalDurationGet(), 1000000000);

    // Brings in one sample, so that the refusals below have something they could wrongly discard.
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 1u);
    EXPECT_THROW(history->SamplingIntervalDurationSet(0), Korbalux::RPC::Exception);
    EXPECT_THROW(history->SamplingBufferLengthSet(0), Korbalux::RPC::Exception);
    EXPECT_EQ(history->IntervalLengthGet(), 1u); // a refused duration clears nothing
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 250 * kMs);
    // An accepted buffer length also leaves the held samples alone; it takes effect without
    // emptying the client's list.
    history->SamplingBufferLengthSet(2);
    EXPECT_EQ(history->IntervalLengthGet(), 1u);
}

TEST_F(PortResultTest, ClearKeepsHeldCountersValidAndReadsThemAsCleared)
{
    Send(MacOf(receiver), 10, kMs);
    sim.advanceClock(20 * kMs);
    BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    // Callers may hold this pointer across a clear, so the test follows the object itself through
    // the clear and the refresh after it.
    BurstmillPortResultRxData* all = snapshot->RxAllGet();
    ASSERT_EQ(all->PacketCountGet(), 10);

    receiver->ResultClear();
    EXPECT_EQ(snapshot->RxAllGet(), all);
    // After a clear the counters are absent, not zero: reading one throws until the next refresh.
    // The refresh timestamp is the exception and reads 0.
    EXPECT_THROW(all->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_THROW(snapshot->TimestampGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_EQ(history->IntervalLengthGet(), 0u);
    EXPECT_EQ(journal().count<Wire::Port::ResetCounters>(), 1u);

    snapshot->Refresh();
    EXPECT_EQ(snapshot->RxAllGet(), all);
    EXPECT_EQ(all->PacketCountGet(), 0); // the server counts again from the reset
}

TEST_F(PortResultTest, ResultObjectsAreMadeOnceAndResultClearMakesNone)
{
    // With no result object made yet, clearing must not create one just to empty it, since
    // creating one sends a request for the counters.
    receiver->ResultClear();
    EXPECT_EQ(journal().count<Wire::Port::Results::GetCounters>(), 0u);
    EXPECT_EQ(journal().count<Wire::Port::Results::GetHistory>(), 0u);
    BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
    // The first call creates and fetches, the second returns the same pointer without asking
    // again, which leaves the journal at one request.
    EXPECT_EQ(receiver->ResultGet(), snapshot);
    EXPECT_EQ(journal().count<Wire::Port::Results::GetCounters>(), 1u);
}

TEST_F(PortResultTest, BatchedReplyWithAnotherRecordCountUpdatesNothing)
{
    Send(MacOf(receiver), 10, kMs);
    // Taken before the clock moves on, so that the held counts are older than what the server will
    // have by the time of the batch.
    BurstmillPortResultSnapshot* first = receiver->ResultGet();
    BurstmillPortResultSnapshot* second = sender->ResultGet();
    const long long before = first->RxAllGet()->PacketCountGet();
    sim.advanceClock(20 * kMs);
    // The reply carries one record fewer than the two snapshots asked for. Records are matched to
    // results by position, so a wrong number leaves no certain pairing.
    sim.addFault(sim::Fault::BatchRecords(WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(), -1));

    auto pending = Detail::RefreshResults(connection->client, {first, second});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_THROW(pending[0]->AcceptResults(), TechnicalError);
    EXPECT_EQ(first->RxAllGet()->PacketCountGet(), before);
    // Makes the check before it meaningful: with fewer than 10 frames held, an update from the
    // reply would have changed the count.
    EXPECT_LT(before, 10);
    EXPECT_EQ(journal().count<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(), 1u);
}

// Runs against the simulator's legacy profile, which lacks the batched commands, so a refresh of
// several results has to fall back to single requests.
class LegacyPortResultTest : public PortResultTest {
protected:
    LegacyPortResultTest() : PortResultTest(ManualClockConfig(sim::Profile::Legacy)) {}
};

TEST_F(LegacyPortResultTest, WithoutTheBatchedFormEachResultIsFetchedAlone)
{
    Send(MacOf(receiver), 10, kMs);
    sim.advanceClock(20 * kMs);
    std::vector<AbstractRefreshableResult*> results{receiver->ResultGet(), sender->ResultGet(),
                                                    receiver->ResultHistoryGet()};
    // Creating the result objects already sent requests of their own; they are dropped here so
    // that the journal lists the refresh alone.
    sim.clearJournal();
    for (const auto& pending : Detail::RefreshResults(connection->client, results)) {
        pending->AcceptResults();
    }
    // The single requests follow the order of the results: the two snapshots, then the history.
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Wire::Port::Results::GetCounters>(),
                                                           WireName<Wire::Port::Results::GetCounters>(),
                                                           WireName<Wire::Port::Results::GetHistory>()}));
    EXPECT_EQ(receiver->ResultGet()->RxUnicastGet()->PacketCountGet(), 10);
}

// Snapshots go in one request per class; a history in a request of its own, so
// that a record the server fails costs no other history its intervals.
TEST_F(PortResultTest, BatchedRefreshSendsOneRequestPerSnapshotClassAndOnePerHistory)
{
    // Made before any frame is sent, so the counts of 10 checked at the end must have come through
    // the batched refresh.
    std::vector<AbstractRefreshableResult*> results{receiver->ResultGet(), sender->ResultGet(),
                                                    receiver->ResultHistoryGet(), sender->ResultHistoryGet()};
    Send(MacOf(receiver), 10, kMs);
    sim.advanceClock(20 * kMs);
    sim.clearJournal();
    for (const auto& pending : Detail::RefreshResults(connection->client, results)) {
        pending->AcceptResults();
    }
    EXPECT_EQ(journal().names(),
              (std::vector<std::string>{WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(),
                                        WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetHistory>>>(),
                                        WireName<Wire::Batch<Wire::Bound<Wire::Port::Results::GetHistory>>>()}));
    EXPECT_EQ(receiver->ResultGet()->RxUnicastGet()->PacketCountGet(), 10);
    EXPECT_EQ(receiver->ResultHistoryGet()->CumulativeLatestGet()->RxUnicastGet()->PacketCountGet(), 10);
}

// Replies the simulator would never send, to drive the merge and the readers.
class CraftedReplyTest : public PortResultTest {
protected:
    // Gives both sides the same counters, so the combined packet count is twice the argument: a
    // sample of 9 packets reads 18. Without a timestamp the counter is left out entirely, which
    // makes a sample that has no place in the order.
    Port::Snapshot Sample(std::optional<long long> timestamp, long long packets)
    {
        Counters side = Map({{CounterId::PacketCount, packets},
                             {CounterId::ByteCount, 64 * packets},
                             {CounterId::IntervalDuration, kMs}});
        if (timestamp) {
            side[CounterId::Timestamp] = *timestamp;
        }
        return {side, side};
    }

    // Queues a crafted answer to the named command. It has to be queued before the call meant to
    // receive it, which can be the construction of a result object as well as a refresh.
    void Reply(const std::string& command, const Korbalux::RPC::RecursiveAttribute& value)
    {
        sim.addFault(sim::Fault::Code(command, 100, value));
    }
};

TEST_F(CraftedReplyTest, SamplesThatCannotBePlacedAreDroppedAndNeverBlockLaterMerges)
{
    BurstmillPortResultHistory* history = receiver->ResultHistoryGet();
    // Creating the history has already fetched a sample stamped with the simulator's clock. It is
    // removed so that the crafted stamps are compared with each other alone.
    history->Clear();
    CapturedLog log;
    Reply(WireName<Wire::Port::Results::GetHistory>(),
          Korbalux::Communication::Pack(Port::History(
              1, {Sample(std::nullopt, 5), Sample(300, 3), Sample(100, 1), Sample(200, 2), Sample(300, 9)}, {})));
    // The merge takes the samples in order. The one without a stamp is dropped, 300 becomes the
    // first stored, 100 and 200 lie before it and are dropped with a warning, and the second 300
    // updates the stored one in place. One sample remains with 9 packets a side, 18 combined.
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 1u);
    EXPECT_EQ(history->IntervalGetByIndex(0)->TimestampGet(), 300);
    EXPECT_EQ(history->IntervalGetByIndex(0)->RxAllGet()->PacketCountGet(), 18);
    const std::vector<std::string> warnings = log.At(Korbalux::Logging::WARNING);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "BurstmillPort History: Cannot insert received snapshot @ 100[ns] before first stored "
                        "snapshot @ 300[ns]"),
              warnings.end());

    // A stamp later than the stored 300 is appended as usual, which shows that the dropped samples
    // left nothing behind that disturbs the order.
    Reply(WireName<Wire::Port::Results::GetHistory>(),
          Korbalux::Communication::Pack(Port::History(2, {Sample(400, 4)}, {})));
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), 2u);
    EXPECT_EQ(history->RefreshTimestampGet(), 2);
}

TEST_F(CraftedReplyTest, AMalformedCounterMapKeepsTheOldCounters)
{
    BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
    const long long before = snapshot->RefreshTimestampGet();
    using Korbalux::RPC::RecursiveAttribute;
    // Two ids, one value.
    const RecursiveAttribute uneven(std::vector<RecursiveAttribute>{RecursiveAttribute(std::vector<int>{100, 110}),
                                                                    RecursiveAttribute(std::vector<long long>{5})});
    // The outer reply is well formed and carries the refresh timestamp 7, but both counter maps
    // are broken. The decoding has to fail before anything is stored, or the snapshot would show
    // the new timestamp over the old counters.
    Reply(WireName<Wire::Port::Results::GetCounters>(),
          RecursiveAttribute(
              std::vector<RecursiveAttribute>{RecursiveAttribute(std::vector<long long>{7}),
                                              RecursiveAttribute(std::vector<RecursiveAttribute>{uneven, uneven})}));
    EXPECT_ANY_THROW(snapshot->Refresh());
    EXPECT_EQ(snapshot->RefreshTimestampGet(), before);
    EXPECT_EQ(snapshot->RxUnicastGet()->PacketCountGet(), 0);
}

TEST_F(CraftedReplyTest, WithoutAnIntervalDurationTheCombinedSetAsksTheHistory)
{
    Counters side = Map({{CounterId::PacketCount, 1}, {CounterId::ByteCount, 64}, {CounterId::Timestamp, 900}});
    // Queued before the first ResultGet, because creating the snapshot makes the request this
    // reply answers.
    Reply(WireName<Wire::Port::Results::GetCounters>(),
          Korbalux::Communication::Port::Pack(Port::Result{1234, {side, side}}));
    BurstmillPortResultSnapshot* snapshot = receiver->ResultGet();
    // Neither side carries an interval duration, so the combined set gets it from the history's
    // sampling interval, one second by default. The snapshot's own getter has no such fallback and
    // throws.
    EXPECT_EQ(snapshot->RxAllGet()->IntervalDurationGet(), 1000000000);
    EXPECT_THROW(snapshot->IntervalDurationGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(journal().count<Wire::Port::Results::GetIntervalDuration>(), 1u);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 1234);
}

TEST(PortCounterCombination, EachCounterCombinesBothSidesByItsRule)
{
    struct Row {
        const char* name;
        Counters unicast;
        Counters broadcast;
        Counters all;
        // How often the interval fallback may run: it costs a request in real use, so it must stay
        // unused while either side has the value.
        int fallbackCalls;
    };
    const Counters none;
    // Packet and byte counts are added, with an absent one taken as 0, so both are in each result.
    // The timestamp comes from unicast if present, even when the sides differ (5000 against 5001),
    // else from broadcast, else it is 0. First, last, minimum and maximum stay absent if neither
    // side has them. The comparison is signed: -5 is earlier than 3. An interval of 0 counts as
    // present, and the fallback's 42 is used when both sides lack one.
    const std::vector<Row> rows = {
        {"both sides agree on time and interval",
         Map({{CounterId::PacketCount, 10},
              {CounterId::ByteCount, 1000},
              {CounterId::Timestamp, 7000},
              {CounterId::IntervalDuration, 1000000000}}),
         Map({{CounterId::PacketCount, 2},
              {CounterId::ByteCount, 128},
              {CounterId::Timestamp, 7000},
              {CounterId::IntervalDuration, 1000000000}}),
         Map({{CounterId::PacketCount, 12},
              {CounterId::ByteCount, 1128},
              {CounterId::Timestamp, 7000},
              {CounterId::IntervalDuration, 1000000000}}),
         0},
        {"first and smallest take the lower, last and largest the higher, signed",
         Map({{CounterId::TimestampFirst, -5},
              {CounterId::TimestampLast, 50},
              {CounterId::FramesizeMinimum, 64},
              {CounterId::FramesizeMaximum, 1500},
              {CounterId::Timestamp, 5000},
              {CounterId::IntervalDuration, 1}}),
         Map({{CounterId::TimestampFirst, 3},
              {CounterId::TimestampLast, 70},
              {CounterId::FramesizeMinimum, 60},
              {CounterId::FramesizeMaximum, 128},
              {CounterId::Timestamp, 5001}}),
         Map({{CounterId::PacketCount, 0},
              {CounterId::ByteCount, 0},
              {CounterId::Timestamp, 5000},
              {CounterId::TimestampFirst, -5},
              {CounterId::TimestampLast, 70},
              {CounterId::FramesizeMinimum, 60},
              {CounterId::FramesizeMaximum, 1500},
              {CounterId::IntervalDuration, 1}}),
         0},
        {"only the broadcast side carries a counter", none,
         Map({{CounterId::TimestampFirst, 3}, {CounterId::Timestamp, 9}, {CounterId::IntervalDuration, 8}}),
         Map({{CounterId::PacketCount, 0},
              {CounterId::ByteCount, 0},
              {CounterId::Timestamp, 9},
              {CounterId::TimestampFirst, 3},
              {CounterId::IntervalDuration, 8}}),
         0},
        {"two empty maps ask the fallback once", none, none,
         Map({{CounterId::PacketCount, 0},
              {CounterId::ByteCount, 0},
              {CounterId::Timestamp, 0},
              {CounterId::IntervalDuration, 42}}),
         1},
        {"interval 0 on both sides stays 0", Map({{CounterId::IntervalDuration, 0}, {CounterId::Timestamp, 1}}),
         Map({{CounterId::IntervalDuration, 0}, {CounterId::Timestamp, 1}}),
         Map({{CounterId::PacketCount, 0},
              {CounterId::ByteCount, 0},
              {CounterId::Timestamp, 1},
              {CounterId::IntervalDuration, 0}}),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int calls = 0;
        const Counters all = Detail::CombinePortCounters(row.unicast, row.broadcast, [&calls] {
            ++calls;
            return 42LL;
        });
        // Compares whole maps, so a counter that should have stayed absent fails the row as much
        // as a wrong value does.
        EXPECT_EQ(all, row.all);
        EXPECT_EQ(calls, row.fallbackCalls);
    }
}

TEST(PortCounterCombination, OldServerValuesAreCombinedWithTheirWarnings)
{
    CapturedLog log;
    // The stamps differ by 1 ns and neither side has an interval duration, yet the combination
    // goes on and reports through the log instead of throwing.
    Detail::CombinePortCounters(Map({{CounterId::Timestamp, 5000}}), Map({{CounterId::Timestamp, 5001}}),
                                [] { return 1LL; });
    // The full list is compared in order, so an additional, missing or repeated warning fails the
    // test too.
    EXPECT_EQ(log.At(Korbalux::Logging::WARNING),
              (std::vector<std::string>{
                  "Invalid unicast/broadcast timestamp received, selecting unicast timestamp. Please update your "
                  "server!",
                  "An old server version is detected! Please update your server!",
                  "An old server version is detected! Please update your server!"}));
}

TEST(PortCounterTypeNames, EveryTypeHasItsNameAndOthersReadUnknown)
{
    using Type = BurstmillPortResultRxData::CounterType;
    EXPECT_EQ(ConvertCounterType(Type::RxBroadcast), "RxBroadcast");
    EXPECT_EQ(ConvertCounterType(Type::RxUnicast), "RxUnicast");
    EXPECT_EQ(ConvertCounterType(Type::RxAll), "RxAll");
    // A value without a name of its own must still give printable text, since the conversion can
    // be handed any number through a cast.
    EXPECT_EQ(ConvertCounterType(static_cast<Type>(7)), "UNKNOWN");
}

} // namespace
} // namespace API::Testing
