// The receive analysers' results against the simulator's receive engine on a
// manual clock: the basic trigger's snapshot and history, the out-of-sequence
// analyser's, the size-distribution trigger's snapshot, and their batched
// refresh with its fallback.

#include <limits>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/frame/Frame.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/LatencyBasicResultHistory.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/OutOfSequenceResultData.h"
#include "api/results/OutOfSequenceResultHistory.h"
#include "api/results/OutOfSequenceResultSnapshot.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/TriggerBasicResultData.h"
#include "api/results/TriggerBasicResultHistory.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "api/results/TriggerSizeDistributionResultSnapshot.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/rx/OutOfSequence.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "api/stream/Stream.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/SizeDistributionResults.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "sim/Fault.h"
#include "sim/rx/RxAnalysers.h"
#include "tests/support/SenderReceiver.h"

namespace API::Testing {
namespace {

// Tests that set no sampling interval expect this one, so their counts per interval and their
// sample timestamps hang on it.
constexpr long long kRxSecondNs = 1000 * kMs;

// Time moves here by explicit advanceClock() calls, which lets the tests demand exact frame counts
// and equal timestamps instead of ranges.
class RxResultTest : public SenderReceiver {
protected:
    // The config is a parameter so that a derived fixture can choose another server profile;
    // whatever is passed should keep the manual clock, since the exact expectations need it.
    explicit RxResultTest(sim::SimConfig config = ManualClockConfig()) : SenderReceiver(std::move(config)) {}

    // Reads the simulator's own clock after a Sync(). As long as nothing advances the clock in
    // between, the value equals the timestamp of the last refresh, and the tests compare the two
    // for equality.
    long long Now()
    {
        Sync();
        return sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    }

    // `count` frames one millisecond apart from half a millisecond on; the
    // clock then stands at `count` ms plus half a millisecond later.
    void SendAndWait(long long count)
    {
        // The half millisecond must pass before the ports start: it puts the frames between the
        // millisecond marks, so none lands on a sampling boundary. With count 10, counted from the
        // call, frames leave at 0.5, 1.5 up to 9.5 ms and the clock stops at 10.5 ms, with all ten
        // received.
        AddStream(count, 1 * kMs);
        sim.advanceClock(kMs / 2);
        StartPorts();
        sim.advanceClock(count * kMs);
    }
};

TEST_F(RxResultTest, TriggerSnapshotCountsExactlyAndItsClearStaysLocal)
{
    TriggerBasic* trigger = receiver->RxTriggerBasicAdd();
    // The first ResultGet() already brings values without an explicit Refresh(). No frames gives a
    // count of zero, while the time of a first frame that never came is unavailable and throws.
    TriggerBasicResultSnapshot* snapshot = trigger->ResultGet();
    EXPECT_EQ(snapshot->PacketCountGet(), 0);
    EXPECT_THROW(snapshot->TimestampFirstGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_EQ(trigger->ResultGet(), snapshot);

    SendAndWait(10);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 10);
    // The frames of the stream share one size, so the byte total is the count times that size, and
    // minimum and maximum agree.
    EXPECT_EQ(snapshot->ByteCountGet(), 10LL * snapshot->FramesizeMinimumGet());
    EXPECT_EQ(snapshot->FramesizeMinimumGet(), snapshot->FramesizeMaximumGet());
    EXPECT_LT(snapshot->TimestampFirstGet(), snapshot->TimestampLastGet());
    EXPECT_EQ(snapshot->RefreshTimestampGet(), Now());
    EXPECT_EQ(snapshot->TimestampGet(), Now());
    EXPECT_EQ(snapshot->IntervalDurationGet(), kRxSecondNs);

    // Emptying the journal here means that any name found after Clear() would be a request that
    // Clear() itself had sent.
    sim.clearJournal();
    snapshot->Clear();
    EXPECT_TRUE(journal().names().empty());
    // A cleared snapshot is told apart from one that counted nothing: its refresh time is 0 and
    // its counters throw instead of reading 0.
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_THROW(snapshot->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_THROW(snapshot->IntervalDurationGet(), PrivateExceptions::CounterUnavailable);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 10) << "the server's counters stay";

    // Unlike Clear(), this resets the server's counters too, so the same refresh that brought back
    // 10 above now brings 0.
    trigger->ResultClear();
    EXPECT_THROW(snapshot->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 0);
}

// The local results go first and stay forgotten when the server refuses the
// clear; the cleared snapshot keeps the interval its history holds, unasked.
TEST_F(RxResultTest, TriggerResultClearForgetsTheLocalResultsFirst)
{
    TriggerBasic* trigger = receiver->RxTriggerBasicAdd();
    TriggerBasicResultHistory* history = trigger->ResultHistoryGet();
    // Set before any traffic, because a new interval drops the samples held. 100 ms also differs
    // from the default second, so the interval read at the end can only be this one.
    history->SamplingIntervalDurationSet(100 * kMs);
    TriggerBasicResultSnapshot* snapshot = trigger->ResultGet();
    SendAndWait(10);
    history->Refresh();
    snapshot->Refresh();
    // Without samples and counters in place beforehand, the empty results checked after the clear
    // would prove nothing.
    ASSERT_GT(history->CumulativeLengthGet(), 0u);
    ASSERT_EQ(snapshot->PacketCountGet(), 10);
    sim.clearJournal();
    // The server's refusal surfaces as an RPC exception from ResultClear(). The local state
    // checked afterwards must therefore have been dropped before the request went out.
    sim.addFault(sim::Fault::Throw(WireName<Wire::Trigger::ClearCounters>(), {"TechnicalError"}, "refused"));

    EXPECT_THROW(trigger->ResultClear(), Korbalux::RPC::Exception);
    EXPECT_EQ(history->CumulativeLengthGet(), 0u);
    EXPECT_EQ(history->IntervalLengthGet(), 0u);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_THROW(snapshot->PacketCountGet(), PrivateExceptions::CounterUnavailable);
    // After the plain Clear() in the test above this getter throws; here a history exists whose
    // interval was set, and that value is handed out with neither an interval nor a history
    // request.
    EXPECT_EQ(snapshot->IntervalDurationGet(), 100 * kMs);
    EXPECT_EQ(journal().count<Wire::Trigger::Results::GetIntervalDuration>(), 0u);
    EXPECT_EQ(journal().count<Wire::Trigger::Results::GetHistory>(), 0u);
}

// A record without the interval duration takes the trigger's history's, and
// makes that history when the trigger has none; the timestamp and the counters
// stay those of one record.
TEST_F(RxResultTest, TriggerSnapshotTakesAMissingIntervalFromTheHistory)
{
    TriggerBasic* trigger = receiver->RxTriggerBasicAdd();
    TriggerBasicResultSnapshot* snapshot = trigger->ResultGet();
    Korbalux::Communication::Trigger::Counters counters;
    // Only the packet count is filled in. The record's own time is 42, which the snapshot must
    // show as its refresh time, unmixed with any time the history brings.
    counters[Korbalux::Communication::Trigger::CounterId::PacketCount] = 7;
    // ResultGet() has already asked the server for counters, so the journal is emptied after it to
    // count just what accepting the record causes.
    sim.clearJournal();
    snapshot->AcceptResult(Korbalux::Communication::Trigger::Result(42, counters));

    EXPECT_EQ(snapshot->IntervalDurationGet(), kRxSecondNs);
    EXPECT_EQ(snapshot->PacketCountGet(), 7);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 42);
    EXPECT_EQ(journal().count<Wire::Trigger::Results::GetHistory>(), 1u) << "the history was made";
    // If ResultHistoryGet() built a second history, or the interval had not been kept, a request
    // would show up in the journal from here on.
    sim.clearJournal();
    EXPECT_EQ(trigger->ResultHistoryGet()->SamplingIntervalDurationGet(), kRxSecondNs);
    EXPECT_TRUE(journal().names().empty()) << "the same history, its interval cached";
}

// Polled once per second while 2500 frames arrive over three seconds: each
// interval is held once, the running one updated in place when it closes.
TEST_F(RxResultTest, TriggerHistoryHoldsEachIntervalOnce)
{
    TriggerBasic* trigger = receiver->RxTriggerBasicAdd();
    TriggerBasicResultHistory* history = trigger->ResultHistoryGet();
    // Making the history performs its first refresh, and that moment is the origin of the
    // sampling: boundaries lie at origin plus 1 s, 2 s and so on.
    const long long origin = history->RefreshTimestampGet();
    ASSERT_EQ(history->IntervalLengthGet(), 1u);
    ASSERT_EQ(history->CumulativeLengthGet(), 1u);
    TriggerBasicResultData* running = history->IntervalGetByIndex(0);
    // A sample carries the end of its interval as its timestamp, even while the interval is still
    // running.
    EXPECT_EQ(running->TimestampGet(), origin + kRxSecondNs);
    EXPECT_EQ(running->TypeGet(), ResultDataType::Interval);

    AddStream(2500, 1 * kMs);
    sim.advanceClock(kMs / 2);
    StartPorts();
    // Together with the half millisecond before the start, the clock now stands exactly one second
    // after the origin. The first interval has just closed with the frames from 0.5 to 999.5 ms in
    // it, a full 1000.
    sim.advanceClock(kRxSecondNs - kMs / 2);
    // 2500 frames at one per millisecond fill two intervals and half of the third; the fourth sees
    // no traffic and covers the case of an empty interval.
    const std::vector<long long> perInterval{1000, 1000, 500, 0};
    // After each closed second the lists hold one sample per closed interval plus the running one:
    // 2 samples after the first second, 5 after the fourth.
    for (std::size_t closed = 1; closed <= perInterval.size(); ++closed) {
        SCOPED_TRACE("refresh after " + std::to_string(closed) + " s");
        history->Refresh();
        ASSERT_EQ(history->IntervalLengthGet(), closed + 1);
        ASSERT_EQ(history->CumulativeLengthGet(), closed + 1);
        // Compares pointers, not values: a sample obtained while its interval was running must
        // stay valid and receive the final numbers, rather than be replaced by a new object.
        EXPECT_EQ(history->IntervalGetByIndex(static_cast<unsigned int>(closed - 1)), running)
            << "the interval running at the last refresh is the same sample";
        long long total = 0;
        // All closed intervals are checked again on every pass, so a later refresh that altered or
        // duplicated an older sample would be caught.
        for (std::size_t k = 0; k < closed; ++k) {
            const long long stamp = origin + static_cast<long long>(k + 1) * kRxSecondNs;
            TriggerBasicResultData* interval = history->IntervalGetByTime(stamp);
            EXPECT_EQ(interval, history->IntervalGetByIndex(static_cast<unsigned int>(k)));
            EXPECT_EQ(interval->PacketCountGet(), perInterval[k]);
            // An interval without frames has a packet count of zero but no first time and no
            // sizes, so those getters throw.
            if (perInterval[k] > 0) {
                // Times and sizes of the interval's own frames, not of all so far.
                EXPECT_GT(interval->TimestampFirstGet(), stamp - kRxSecondNs);
                // n frames have n - 1 gaps between them: 1000 frames span 999 ms, 500 frames span
                // 499 ms.
                EXPECT_EQ(interval->TimestampLastGet() - interval->TimestampFirstGet(), (perInterval[k] - 1) * kMs);
                EXPECT_LE(interval->TimestampLastGet(), stamp);
                EXPECT_EQ(interval->FramesizeMinimumGet(), interval->FramesizeMaximumGet());
                EXPECT_EQ(interval->ByteCountGet(), perInterval[k] * interval->FramesizeMinimumGet());
            } else {
                EXPECT_THROW(interval->TimestampFirstGet(), PrivateExceptions::CounterUnavailable);
                EXPECT_THROW(interval->FramesizeMinimumGet(), PrivateExceptions::CounterUnavailable);
            }
            // The cumulative sample with the same timestamp must equal the running sum of the
            // intervals: 1000, 2000, 2500 and 2500 again.
            total += perInterval[k];
            EXPECT_EQ(history->CumulativeGetByTime(stamp)->PacketCountGet(), total);
            EXPECT_EQ(history->CumulativeGetByTime(stamp)->TypeGet(), ResultDataType::Cumulative);
        }
        // The two "latest" getters differ. For intervals it is the last closed one, at index
        // closed - 1; for cumulative samples it is the running one, at index closed.
        EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(static_cast<unsigned int>(closed - 1)));
        EXPECT_EQ(history->CumulativeLatestGet(), history->CumulativeGetByIndex(static_cast<unsigned int>(closed)));
        EXPECT_EQ(history->IntervalLatestGet()->IntervalDurationGet(), kRxSecondNs);
        // Remembers the sample that is running now, which the next pass expects to find closed at
        // the index before the last. The clock may move only after that.
        running = history->IntervalGetByIndex(static_cast<unsigned int>(closed));
        sim.advanceClock(kRxSecondNs);
    }
    EXPECT_THROW(history->IntervalGetByIndex(static_cast<unsigned int>(history->IntervalLengthGet())),
                 PrivateExceptions::OutOfRange);
    // Lookup by time wants the exact timestamp of a sample; a moment inside an interval does not
    // find that interval.
    EXPECT_THROW(history->CumulativeGetByTime(origin + kRxSecondNs / 2), PrivateExceptions::OutOfRange);

    sim.clearJournal();
    // The clock is read before the clear because the new sampling counts from the clear, which the
    // timestamp check at the end needs.
    const long long clearedNs = sim.clockNs();
    trigger->ResultClear();
    // Clearing costs one request and does not fetch anything anew, so the history stays empty
    // until the next Refresh().
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::Trigger::ClearCounters>()});
    EXPECT_EQ(history->IntervalLengthGet(), 0u);
    EXPECT_THROW(history->IntervalLatestGet(), PrivateExceptions::OutOfRange);
    EXPECT_THROW(history->CumulativeLatestGet(), PrivateExceptions::OutOfRange);

    // The server samples afresh from its cleared counters, from the clear on
    // whenever it is read: an interval closed since, and the running one.
    sim.advanceClock(kRxSecondNs);
    history->Refresh();
    ASSERT_EQ(history->CumulativeLengthGet(), 2u);
    EXPECT_EQ(history->CumulativeGetByIndex(0)->TimestampGet(), clearedNs + kRxSecondNs);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 0);
    EXPECT_EQ(history->IntervalGetByIndex(0)->PacketCountGet(), 0);
}

TEST_F(RxResultTest, TriggerSamplingIntervalAndBufferLength)
{
    TriggerBasicResultHistory* history = receiver->RxTriggerBasicAdd()->ResultHistoryGet();
    EXPECT_EQ(history->SamplingBufferLengthGet(), sim::kDefaultSamplingBufferLength);

    history->SamplingIntervalDurationSet(100 * kMs);
    // The buffer length counts the running interval as well, so 3 leaves room for two closed ones.
    history->SamplingBufferLengthSet(3);
    EXPECT_EQ(history->IntervalLengthGet(), 0u) << "a new interval drops the samples";
    // The setters have already talked to the server; from here an empty journal shows that both
    // getters answer from the values just set.
    sim.clearJournal();
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 100 * kMs);
    EXPECT_EQ(history->SamplingBufferLengthGet(), 3);
    EXPECT_TRUE(journal().names().empty()) << "both values cached";

    // The clock stops at 950.5 ms, with nine intervals closed and the tenth running. Of these the
    // buffer keeps the ones ending at 800, 900 and 1000 ms.
    SendAndWait(950);
    history->Refresh();
    ASSERT_EQ(history->IntervalLengthGet(), 3u) << "two closed intervals and the running one";
    // This is the interval from 700 to 800 ms with its full 100 frames. The cumulative count still
    // covers all 950, including frames whose intervals have left the buffer.
    EXPECT_EQ(history->IntervalGetByIndex(0)->PacketCountGet(), 100);
    EXPECT_EQ(history->IntervalGetByIndex(0)->IntervalDurationGet(), 100 * kMs);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 950);

    // The server rejects a zero interval. Samples and cached value may change only once it has
    // accepted, otherwise the history would describe a sampling that is not in effect.
    EXPECT_THROW(history->SamplingIntervalDurationSet(0), Korbalux::RPC::Exception);
    EXPECT_EQ(history->IntervalLengthGet(), 3u) << "a refused interval drops nothing";
    EXPECT_EQ(history->SamplingIntervalDurationGet(), 100 * kMs);
}

// A receive analyser's history keeps whatever sampling value the server gave,
// -1 included; only a stream's takes -1 for "not known yet" and asks again.
TEST_F(RxResultTest, ASamplingValueOfMinusOneIsKeptByTheAnalysersHistories)
{
    // Makes the server answer the given command with -1, reads the value twice and returns how
    // many requests that took: 1 means -1 was cached like any value, 2 means it was asked for
    // again. The history is made before the call, so its own requests are wiped from the journal.
    const auto asked = [this](auto* history, const std::string& command) {
        sim.addFault(sim::Fault::Code(command, 100, Korbalux::RPC::Pack(std::int64_t{-1})));
        sim.clearJournal();
        EXPECT_EQ(history->SamplingIntervalDurationGet(), -1) << command;
        history->SamplingIntervalDurationGet();
        return journal().requests(command).size();
    };
    EXPECT_EQ(asked(receiver->RxTriggerBasicAdd()->ResultHistoryGet(),
                    WireName<Wire::Trigger::Results::GetIntervalDuration>()),
              1u);
    EXPECT_EQ(asked(receiver->RxOutOfSequenceBasicAdd()->ResultHistoryGet(),
                    WireName<Wire::OutOfSequence::Results::GetIntervalDuration>()),
              1u);
    EXPECT_EQ(asked(receiver->RxLatencyBasicAdd()->ResultHistoryGet(),
                    WireName<Wire::Latency::Basic::Results::GetIntervalDuration>()),
              1u);
    EXPECT_EQ(asked(receiver->RxLatencyDistributionAdd()->ResultHistoryGet(),
                    WireName<Wire::Latency::Tracker::Results::GetIntervalDuration>()),
              1u);
    // The one history that differs: to a stream, -1 is no answer yet, so the second read goes to
    // the server again.
    EXPECT_EQ(asked(AddStream(1, kMs)->ResultHistoryGet(), WireName<Wire::Stream::Results::GetIntervalDuration>()), 2u);
}

// The receive analysers', streams' and frames' histories merge a record's
// cumulative samples before its interval ones: the cumulative sample is made
// first.
TEST_F(RxResultTest, TheAnalysersHistoriesMergeTheCumulativeSamplesFirst)
{
    // Object ids follow construction order; the getter is the objects' own.
    struct MadeBefore : AbstractObject {
        static bool Check(const AbstractObject& first, const AbstractObject& second)
        {
            // Naming the getter through the derived struct passes the access check even for a
            // protected member. The pointer still has the type of the class that declares the
            // getter, so it can be applied to plain AbstractObject references.
            constexpr auto id = &MadeBefore::ObjectIdGet;
            return (first.*id)() < (second.*id)();
        }
    };
    // Generic, because the histories share these getters but not a type. Index 0 must hold samples
    // of the first refresh, so each history passed in has to be new.
    const auto cumulativeMadeFirst = [](auto* history) {
        // Index 0 of an empty list would throw, so this case is reported as a failure of its own.
        // An ASSERT macro cannot be used in a lambda that returns a value.
        if (history->CumulativeLengthGet() == 0 || history->IntervalLengthGet() == 0) {
            ADD_FAILURE() << "the first refresh brought no samples";
            return false;
        }
        return MadeBefore::Check(*history->CumulativeGetByIndex(0), *history->IntervalGetByIndex(0));
    };
    EXPECT_TRUE(cumulativeMadeFirst(receiver->RxTriggerBasicAdd()->ResultHistoryGet())) << "trigger";
    EXPECT_TRUE(cumulativeMadeFirst(receiver->RxOutOfSequenceBasicAdd()->ResultHistoryGet())) << "out of sequence";
    EXPECT_TRUE(cumulativeMadeFirst(receiver->RxLatencyBasicAdd()->ResultHistoryGet())) << "latency";
    EXPECT_TRUE(cumulativeMadeFirst(receiver->RxLatencyDistributionAdd()->ResultHistoryGet())) << "distribution";
    Stream* stream = AddStream(1, kMs);
    EXPECT_TRUE(cumulativeMadeFirst(stream->ResultHistoryGet())) << "stream";
    EXPECT_TRUE(cumulativeMadeFirst(stream->FrameGet().at(0)->ResultHistoryGet())) << "frame";
}

// A record with no room left for the interval duration fails before the
// history is asked for it; the analyser's history is still made.
TEST_F(RxResultTest, AFullOutOfSequenceRecordFailsBeforeTheHistoryIsAsked)
{
    namespace Sequence = Korbalux::Communication::OutOfSequence;
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    OutOfSequenceResultSnapshot* snapshot = analyser->ResultGet();
    Sequence::Counters full;
    // Every id is new, so each turn adds one entry until the container's fixed capacity is used up
    // and no place is left to add an interval duration.
    for (int id = 1000; full.size() < Sequence::Counters::capacity(); ++id) {
        full[static_cast<Sequence::CounterId>(id)] = 1;
    }
    // Fetching the snapshot has already sent requests; the counts below should cover nothing but
    // the failing AcceptResult().
    sim.clearJournal();

    EXPECT_THROW(snapshot->AcceptResult(Sequence::Result(7, full)), std::runtime_error);
    EXPECT_EQ(journal().count<Wire::OutOfSequence::Results::GetHistory>(), 1u) << "the history was made";
    EXPECT_EQ(journal().count<Wire::OutOfSequence::Results::GetIntervalDuration>(), 0u);
    // The record's time is stored although accepting it threw, so after such a failure the
    // snapshot is partly updated: a refresh time of 7, but no interval duration.
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 7);
    EXPECT_THROW(snapshot->IntervalDurationGet(), PrivateExceptions::CounterUnavailable);
}

// The buffer held three boundaries while frames arrived; raised after an idle
// stretch, it cannot reach further back than those: no interval reads the
// totals of now as those of a boundary long gone.
TEST_F(RxResultTest, ARaisedBufferReachesNoFurtherBackThanTheBoundariesKept)
{
    TriggerBasicResultHistory* history = receiver->RxTriggerBasicAdd()->ResultHistoryGet();
    history->SamplingIntervalDurationSet(100 * kMs);
    history->SamplingBufferLengthSet(3);
    SendAndWait(1000); // one frame per millisecond for a second
    // The clock now stands at 1500.5 ms: ten intervals with 100 frames each, then five without
    // any. The buffer is raised only after this idle stretch.
    sim.advanceClock(500 * kMs);
    history->SamplingBufferLengthSet(10);
    history->Refresh();

    // With fewer than two samples the loop below would have no pair of totals to compare.
    ASSERT_GE(history->IntervalLengthGet(), 2u);
    // -1 stands for no total seen yet. The oldest sample has no predecessor, so its step cannot be
    // checked.
    long long previousTotal = -1;
    for (unsigned int k = 0; k < history->IntervalLengthGet(); ++k) {
        SCOPED_TRACE("interval " + std::to_string(k));
        const long long packets = history->IntervalGetByIndex(k)->PacketCountGet();
        // Frames lie off the boundaries, so an interval has either its full 100 or, in the idle
        // stretch, none. Any other number would mean that the totals of two wrong moments were
        // subtracted.
        EXPECT_TRUE(packets == 0 || packets == 100) << packets;
        const long long total = history->CumulativeGetByIndex(k)->PacketCountGet();
        EXPECT_GE(total, previousTotal);
        if (previousTotal >= 0) {
            // Ties the two lists together: an interval's own count has to be the step between its
            // cumulative total and the one before.
            EXPECT_EQ(total - previousTotal, packets);
        }
        previousTotal = total;
    }
    // The last total belongs to the running sample and covers all frames sent.
    EXPECT_EQ(previousTotal, 1000);
}

// The counts are the engine's, whatever its sequence check made of the frames.
TEST_F(RxResultTest, OutOfSequenceSnapshotAndHistoryCountExactly)
{
    OutOfSequence* analyser = receiver->RxOutOfSequenceBasicAdd();
    OutOfSequenceResultHistory* history = analyser->ResultHistoryGet();
    OutOfSequenceResultSnapshot* snapshot = analyser->ResultGet();
    SendAndWait(20);
    snapshot->Refresh();
    history->Refresh();
    // Takes the expected numbers straight from the engine's object, found by the analyser's remote
    // id, so the test compares what is reported with what was counted and hard-codes no verdict on
    // the frames.
    const sim::SequenceCounts counted = sim.withState([&](sim::SimState& state) {
        return state.objects().get<sim::OutOfSequenceObject>(analyser->getRemoteId()).sequence();
    });

    EXPECT_EQ(snapshot->PacketCountGet(), 20);
    EXPECT_EQ(snapshot->PacketCountInvalidGet(), counted.invalid);
    // The valid count is the packet count minus the invalid one, here 20 - invalid.
    EXPECT_EQ(snapshot->PacketCountValidGet(), 20 - counted.invalid);
    EXPECT_EQ(snapshot->PacketCountOutOfSequenceGet(), counted.outOfSequence);
    EXPECT_EQ(snapshot->PacketCountMissingGet(), counted.missing);
    EXPECT_EQ(snapshot->BiggestSequenceNumberGapGet(), counted.biggestGap);
    // Guards the comparison itself: were all of the engine's counts zero, a result that ignored
    // them would pass too.
    EXPECT_GT(counted.outOfSequence + counted.invalid, 0) << "untagged frames do not pass as in sequence";
    EXPECT_EQ(snapshot->IntervalDurationGet(), kRxSecondNs);

    OutOfSequenceResultData* cumulative = history->CumulativeLatestGet();
    EXPECT_EQ(cumulative->PacketCountOutOfSequenceGet(), counted.outOfSequence);
    EXPECT_EQ(cumulative->BiggestSequenceNumberGapGet(), counted.biggestGap);
    // Only 20.5 ms of the one-second interval have passed, so index 0 is the running interval and
    // holds all 20 frames. IntervalLatestGet() would not do here, as it looks for a closed one.
    OutOfSequenceResultData* interval = history->IntervalGetByIndex(0);
    EXPECT_EQ(interval->PacketCountGet(), 20);
    EXPECT_EQ(interval->PacketCountInvalidGet(), counted.invalid);
    EXPECT_EQ(interval->PacketCountOutOfSequenceGet(), counted.outOfSequence);
    // The biggest gap is a maximum over everything so far; unlike a count, it cannot be had for
    // one interval by subtracting two totals.
    EXPECT_THROW(interval->BiggestSequenceNumberGapGet(), PrivateExceptions::CounterUnavailable)
        << "not known for one interval";
    EXPECT_NE(history->DescriptionGet().find("Sampling.Duration"), std::string::npos);
}

// Samples fed by hand, as a batched refresh hands them over.
TEST_F(RxResultTest, OutOfSequenceSamplesFallBackToTheHistoryAndNeverBlockAMerge)
{
    using Wire::OutOfSequence::CounterId;
    OutOfSequenceResultHistory* history = receiver->RxOutOfSequenceBasicAdd()->ResultHistoryGet();
    // Drops what the first refresh brought, so that the indexes below count only the records fed
    // by hand.
    history->Clear();
    Korbalux::Communication::OutOfSequence::Counters withoutTime;
    withoutTime[CounterId::PacketCount] = 10;
    withoutTime[CounterId::InvalidSequenceCount] = 3;
    Korbalux::Communication::OutOfSequence::Counters timed = withoutTime;
    timed[CounterId::Timestamp] = 100;
    using Record = Korbalux::Communication::OutOfSequence::History;
    // A record takes its refresh time, then the interval samples, then the cumulative ones. This
    // sample has no timestamp, so there is nothing to match or order it by, and it is simply
    // appended.
    history->AcceptResult(Record(1, {withoutTime}, {}));
    // The timed sample must still be added behind the untimed one, giving two; a merge that needed
    // the time of the last sample held would fail here.
    history->AcceptResult(Record(2, {timed}, {}));

    ASSERT_EQ(history->IntervalLengthGet(), 2u);
    OutOfSequenceResultData* sample = history->IntervalGetByIndex(0);
    // Derived from the two counters fed in: 10 - 3 = 7.
    EXPECT_EQ(sample->PacketCountValidGet(), 7);
    // The sample brought no interval duration of its own, so the one the history is set to stands
    // in.
    EXPECT_EQ(sample->IntervalDurationGet(), history->SamplingIntervalDurationGet());
    // The search by time has to pass over the untimed sample at index 0 instead of throwing on it.
    EXPECT_EQ(history->IntervalGetByTime(100), history->IntervalGetByIndex(1));
}

// The counters come from the server: a difference that does not fit is held
// at the int64 bounds instead of overflowing.
TEST_F(RxResultTest, OutOfSequenceValidCountNeverOverflows)
{
    using Wire::OutOfSequence::CounterId;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    OutOfSequenceResultHistory* history = receiver->RxOutOfSequenceBasicAdd()->ResultHistoryGet();
    history->Clear();
    using Record = Korbalux::Communication::OutOfSequence::History;
    struct ValidRow {
        long long packets;
        long long invalid;
        long long valid;
    };
    // With neither count below zero the difference stays in range even at the extremes: 0 - kMax
    // is -kMax, one above kMin, and kMax - 0 is kMax.
    for (const ValidRow& row : {ValidRow{10, 3, 7}, ValidRow{0, kMax, -kMax}, ValidRow{kMax, 0, kMax}}) {
        SCOPED_TRACE(std::to_string(row.packets) + " - " + std::to_string(row.invalid));
        Korbalux::Communication::OutOfSequence::Counters counters;
        counters[CounterId::PacketCount] = row.packets;
        counters[CounterId::InvalidSequenceCount] = row.invalid;
        // Without a timestamp no row can replace an earlier one, so each adds a sample and the
        // last index is the row's own.
        history->AcceptResult(Record(1, {counters}, {}));
        EXPECT_EQ(history->IntervalGetByIndex(static_cast<unsigned int>(history->IntervalLengthGet() - 1))
                      ->PacketCountValidGet(),
                  row.valid);
    }
    // Counts below zero cannot be: such a record is refused whole.
    const std::size_t held = history->IntervalLengthGet();
    // kMin - 1 and kMax - (-1) are the differences that would leave the int64 range. The third
    // field is not read in these rows.
    for (const ValidRow& row : {ValidRow{kMin, 1, 0}, ValidRow{kMax, -1, 0}}) {
        Korbalux::Communication::OutOfSequence::Counters counters;
        counters[CounterId::Timestamp] = 50;
        counters[CounterId::PacketCount] = row.packets;
        counters[CounterId::InvalidSequenceCount] = row.invalid;
        EXPECT_THROW(history->AcceptResult(Record(2, {counters}, {})), Korbalux::RPC::ClientErrors::MalformedReply);
        // An unchanged length shows that the record was refused before any of it reached the list.
        EXPECT_EQ(history->IntervalLengthGet(), held);
    }
}

TEST_F(RxResultTest, SizeDistributionCountsPerFrameSize)
{
    TriggerSizeDistribution* trigger = receiver->RxTriggerSizeDistributionAdd();
    TriggerSizeDistributionResultSnapshot* snapshot = trigger->ResultGet();
    SendAndWait(12);
    snapshot->Refresh();

    // All 12 frames have the same size, so the maximum is the size whose count is asked for next.
    const int size = snapshot->FramesizeMaximumGet();
    EXPECT_EQ(snapshot->PacketCountGet(), 12);
    EXPECT_EQ(snapshot->PacketCountGet(size), 12);
    // A size no frame had reads as zero rather than as unavailable. The getter without an argument
    // gives the total over all sizes.
    EXPECT_EQ(snapshot->PacketCountGet(size + 1), 0);
    EXPECT_EQ(snapshot->PacketCountBelowMinimumGet(), 0);
    EXPECT_EQ(snapshot->PacketCountAboveMaximumGet(), 0);
    // This snapshot has no interval duration, so its description must not offer one.
    EXPECT_EQ(snapshot->DescriptionGet().find("Interval.Duration"), std::string::npos);

    trigger->ResultClear();
    // Differs from the basic trigger's snapshot, whose counters throw after a clear: the count of
    // a single size reads 0 here, and only the refresh time tells that nothing has been fetched.
    EXPECT_EQ(snapshot->PacketCountGet(size), 0);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
}

// The two numbers are the expected requests of each form and act as multipliers: one is 1 and the
// other 0, so every check below holds for both kinds of server.
struct RxBatchRow {
    const char* name;
    sim::Profile profile;
    std::size_t batched;
    std::size_t single;
};

class RxResultBatchTest : public RxResultTest, public ::testing::WithParamInterface<RxBatchRow> {
protected:
    // GetParam() is static and set by GoogleTest before the fixture is built, so it can already be
    // used to choose the configuration of the base.
    RxResultBatchTest() : RxResultTest(ManualClockConfig(GetParam().profile)) {}
};

// Two analysers of each kind: one request per result class with "/Batch",
// else one per object; every object ends with the same record as a refresh
// of its own would give.
TEST_P(RxResultBatchTest, ResultsRefreshPerClass)
{
    std::vector<TriggerBasic*> triggers{receiver->RxTriggerBasicAdd(), receiver->RxTriggerBasicAdd()};
    std::vector<OutOfSequence*> analysers{receiver->RxOutOfSequenceBasicAdd(), receiver->RxOutOfSequenceBasicAdd()};
    TriggerSizeDistribution* sizes = receiver->RxTriggerSizeDistributionAdd();
    // Snapshots and histories of different analysers are mixed in one list on purpose of the
    // check: sorting them into requests per class is left to RefreshResults().
    std::vector<AbstractRefreshableResult*> results;
    for (TriggerBasic* trigger : triggers) {
        results.push_back(trigger->ResultGet());
        results.push_back(trigger->ResultHistoryGet());
    }
    for (OutOfSequence* analyser : analysers) {
        results.push_back(analyser->ResultGet());
        results.push_back(analyser->ResultHistoryGet());
    }
    results.push_back(sizes->ResultGet());
    SendAndWait(5);

    // Creating the results has already fetched each of them once; those requests must not enter
    // the counts.
    sim.clearJournal();
    // RefreshResults() returns pending results, and the objects take over their records only when
    // AcceptResults() is called on each.
    for (auto& pending : Detail::RefreshResults(connection->client, results)) {
        pending->AcceptResults();
    }
    // Copied before Now() and the getters below, so that nothing they might send can disturb the
    // counts.
    const Journal sent = journal();
    const RxBatchRow& row = GetParam();
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<Wire::Trigger::Results::GetCounters>>>(), row.batched);
    // A history is asked on its own: a record the server fails would cost the
    // others in its request the intervals the server lists once.
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<Wire::Trigger::Results::GetHistory>>>(), 2 * row.batched);
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<Wire::OutOfSequence::Results::GetCounters>>>(), row.batched);
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<Wire::OutOfSequence::Results::GetHistory>>>(), 2 * row.batched);
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<Wire::SizeDistribution::GetCounters>>>(), row.batched);
    // Per-object requests: two triggers make 2 on the legacy server and 0 on the modern one, where
    // the batch has replaced them. The size distribution, with a single object, makes 1 or 0.
    EXPECT_EQ(sent.count<Wire::Trigger::Results::GetCounters>(), 2 * row.single);
    EXPECT_EQ(sent.count<Wire::OutOfSequence::Results::GetHistory>(), 2 * row.single);
    EXPECT_EQ(sent.count<Wire::SizeDistribution::GetCounters>(), row.single);

    // The clock has not moved since the refresh, so each object must carry exactly this time,
    // whichever way its record came.
    const long long now = Now();
    for (TriggerBasic* trigger : triggers) {
        EXPECT_EQ(trigger->ResultGet()->PacketCountGet(), 5);
        EXPECT_EQ(trigger->ResultGet()->RefreshTimestampGet(), now);
        EXPECT_EQ(trigger->ResultHistoryGet()->CumulativeLatestGet()->PacketCountGet(), 5);
    }
    for (OutOfSequence* analyser : analysers) {
        EXPECT_EQ(analyser->ResultGet()->PacketCountGet(), 5);
        EXPECT_EQ(analyser->ResultHistoryGet()->RefreshTimestampGet(), now);
    }
    EXPECT_EQ(sizes->ResultGet()->PacketCountGet(), 5);
}

// The modern server takes batches and must see no single requests, the legacy one the reverse. The
// row's name becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Servers, RxResultBatchTest,
                         ::testing::Values(RxBatchRow{"batched", sim::Profile::Modern, 1, 0},
                                           RxBatchRow{"legacy", sim::Profile::Legacy, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace API::Testing
