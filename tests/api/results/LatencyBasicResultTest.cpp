// The basic latency analyser's results against the simulator on the manual
// clock over a link of known latency and jitter: the snapshot, the history
// and its merge, the batched refresh with its fallback, and a record count
// that does not match the request.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/results/LatencyBasicResultData.h"
#include "api/results/LatencyBasicResultHistory.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/rx/LatencyBasic.h"
#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "rpc/Exception.h"
#include "rpc/TreeFromText.h"
#include "sim/Fault.h"
#include "tests/api/rx/TimeStampedTraffic.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Testing::TreeFromText;
namespace BasicResults = Wire::Latency::Basic;
using LatencyCounterId = Wire::Latency::Basic::CounterId;
using LatencyCounters = Korbalux::Communication::Latency::Basic::Counters;

// Without jitter each frame takes exactly 7000 ns. With jitter the tests accept 7000 ± 1500 ns,
// half the jitter to either side, which is 5500 to 8500 ns.
constexpr long long kResultLatencyNs = 7000;
constexpr long long kResultJitterNs = 3000;
constexpr long long kResultSecondNs = 1000 * kMs;

// Jitter defaults to zero, so tests on this fixture can expect minimum, average and maximum
// latency to be the same number.
class LatencyBasicResultTest : public TimeStampedTraffic {
protected:
    explicit LatencyBasicResultTest(long long jitterNs = 0) : TimeStampedTraffic(kResultLatencyNs, jitterNs) {}

    // Reads the simulator's own clock after a Sync. The history tests take it as the origin and
    // find samples at whole sampling intervals from it.
    long long ServerNow()
    {
        Sync();
        return sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    }

    // Takes the type that snapshots and history samples have in common, so one comparison serves
    // both. The valid count is not in the measurement and is derived as packets minus invalid
    // ones.
    static void ExpectMeasured(const ResultLatency& result, const Measurement& measured)
    {
        EXPECT_EQ(result.PacketCountGet(), measured.packets);
        EXPECT_EQ(result.PacketCountInvalidGet(), measured.invalid);
        EXPECT_EQ(result.PacketCountValidGet(), measured.packets - measured.invalid);
        EXPECT_EQ(result.LatencyMinimumGet(), measured.minimumNs);
        EXPECT_EQ(result.LatencyAverageGet(), measured.averageNs);
        EXPECT_EQ(result.LatencyMaximumGet(), measured.maximumNs);
        EXPECT_EQ(result.JitterGet(), measured.jitterNs);
    }
};

// Same link with 3000 ns of jitter, so that minimum, average and maximum differ and a mix-up
// between them would show.
class LatencyBasicJitterResultTest : public LatencyBasicResultTest {
protected:
    LatencyBasicJitterResultTest() : LatencyBasicResultTest(kResultJitterNs) {}

    // 250 frames 10 ms apart over two and a half one-second intervals, then an
    // idle one and a half. A second analyser, cleared at every boundary (no
    // frame is in flight there), measures each interval's packets on its own;
    // the history's interval samples must carry its figures. Read every half
    // second, the sampler takes each boundary at a read and the running sample
    // is checked too; read once at the end, it takes them at arrivals.
    void ExpectIntervalsMeasureTheirOwnPackets(bool readEveryHalfSecond)
    {
        // Both analysers sit on the same receiver and see the same frames. Only the reference is
        // cleared during the run; this one keeps counting, so its totals can be compared with the
        // cumulative sample at the end.
        LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
        LatencyBasic* reference = receiver->RxLatencyBasicAdd();
        LatencyBasicResultHistory* history = analyser->ResultHistoryGet();
        history->SamplingIntervalDurationSet(kResultSecondNs);
        // Taken before the clock moves again, because the expected sample times are this value
        // plus whole seconds.
        const long long origin = ServerNow();
        AddStream(250, 10 * kMs)->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
        // Starting half a millisecond late keeps frames off the sampling boundaries: they leave at
        // 0.5, 10.5, 20.5 ms and so on, and arrive microseconds later. A frame sent exactly on a
        // boundary could fall into either interval.
        sim.advanceClock(kMs / 2);
        StartPorts();

        std::vector<Measurement> closed;
        for (long long half = 1; half <= 8; ++half) {
            // The first step is shorter by the half millisecond already spent, so the steps end
            // exactly on half seconds after the origin: 499.5 ms first, then 500 ms each, 4 s in
            // total.
            sim.advanceClock(kResultSecondNs / 2 - (half == 1 ? kMs / 2 : 0));
            if (half % 2 == 0) {
                // An even half ends an interval. The reference must be measured before it is
                // cleared, and cleared before the clock moves on, or its next figures would mix
                // two intervals.
                closed.push_back(Measured(*reference));
                reference->ResultClear();
            }
            if (readEveryHalfSecond) {
                history->Refresh();
                if (half % 2 == 1) {
                    SCOPED_TRACE("running at " + std::to_string(half) + " half seconds");
                    // The running sample is found under the end of its interval, not the time of
                    // the read. At half 3, which is 1.5 s, the integer division gives (3 + 1) / 2
                    // = 2, so the sample is looked up at origin + 2 s.
                    ExpectMeasured(*history->IntervalGetByTime(origin + (half + 1) / 2 * kResultSecondNs),
                                   Measured(*reference));
                }
            }
        }
        // Without the half-second reads this is the first refresh after the traffic started, and
        // it has to bring all the closed intervals at once.
        history->Refresh();

        ASSERT_EQ(closed.size(), 4u);
        for (std::size_t k = 0; k < closed.size(); ++k) {
            SCOPED_TRACE("interval " + std::to_string(k + 1));
            // Entry k closed k + 1 seconds after the origin, so closed[0] belongs to the sample at
            // origin + 1 s.
            const LatencyBasicResultData* interval =
                history->IntervalGetByTime(origin + static_cast<long long>(k + 1) * kResultSecondNs);
            ASSERT_NE(interval, nullptr);
            ExpectMeasured(*interval, closed[k]);
            // An interval without packets has no latencies to hold against the link's bounds, so
            // only its equality with the reference is checked.
            if (closed[k].packets > 0) {
                EXPECT_GE(interval->LatencyMinimumGet(), kResultLatencyNs - kResultJitterNs / 2);
                EXPECT_LE(interval->LatencyMaximumGet(), kResultLatencyNs + kResultJitterNs / 2);
                EXPECT_GT(interval->JitterGet(), 0);
            }
        }
        // The 250 frames end after 2.5 s: the first three intervals hold 100, 100 and 50, and the
        // fourth none.
        EXPECT_EQ(closed[3].packets, 0) << "the last interval is idle";
        EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 250);
        ExpectMeasured(*history->CumulativeLatestGet(), Measured(*analyser));
    }
};

TEST_F(LatencyBasicResultTest, SnapshotShowsTheLinkLatencyAndItsClearEmptiesItFirst)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    LatencyBasicResultSnapshot* snapshot = analyser->ResultGet();
    // A repeated ResultGet returns the same object, so pointers held by a caller stay current.
    EXPECT_EQ(analyser->ResultGet(), snapshot);
    // A new snapshot can be read at once and shows zero. That differs from a cleared one, which
    // throws until it is refreshed.
    EXPECT_EQ(snapshot->PacketCountGet(), 0);

    TimeStampedStream(100);
    RunToCompletion(100);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 100);
    EXPECT_EQ(snapshot->PacketCountInvalidGet(), 0);
    EXPECT_EQ(snapshot->PacketCountValidGet(), 100);
    // With no jitter on the link the three latency figures must match exactly, with no tolerance.
    EXPECT_EQ(snapshot->LatencyMinimumGet(), kResultLatencyNs);
    EXPECT_EQ(snapshot->LatencyAverageGet(), kResultLatencyNs);
    EXPECT_EQ(snapshot->LatencyMaximumGet(), kResultLatencyNs);
    EXPECT_EQ(snapshot->JitterGet(), 0);
    EXPECT_EQ(snapshot->IntervalDurationGet(), kResultSecondNs);
    EXPECT_EQ(snapshot->RefreshTimestampGet(), ServerNow());
    const std::string description = snapshot->DescriptionGet();
    for (const char* key : {"PacketCount.Valid", "Latency.Minimum", "Latency.Average", "Latency.Maximum", "Jitter",
                            "Interval.Duration", "Refresh.Timestamp"}) {
        EXPECT_NE(description.find(key), std::string::npos) << key;
    }

    sim.clearJournal();
    analyser->ResultClear();
    // The clear sends this single request and does not fetch new counters. That is why the
    // snapshot below has timestamp 0 and throws on reading until Refresh is called.
    EXPECT_EQ(journal().names(), std::vector<std::string>{WireName<Wire::Latency::Basic::ClearCounters>()});
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
    EXPECT_THROW(snapshot->PacketCountValidGet(), PrivateExceptions::CounterUnavailable);
    snapshot->Refresh();
    EXPECT_EQ(snapshot->PacketCountGet(), 0);
}

TEST_F(LatencyBasicJitterResultTest, SnapshotAndLatestCumulativeSampleCarryTheServersFigures)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    TimeStampedStream(500);
    RunToCompletion(500);
    // Both result objects are first fetched after the traffic and no Refresh follows, so fetching
    // them must already deliver the server's figures.
    LatencyBasicResultSnapshot* snapshot = analyser->ResultGet();
    LatencyBasicResultHistory* history = analyser->ResultHistoryGet();

    const Measurement measured = Measured(*analyser);
    ExpectMeasured(*snapshot, measured);
    ExpectMeasured(*history->CumulativeLatestGet(), measured);
    EXPECT_GE(snapshot->LatencyMinimumGet(), kResultLatencyNs - kResultJitterNs / 2);
    EXPECT_LE(snapshot->LatencyMaximumGet(), kResultLatencyNs + kResultJitterNs / 2);
    // The strict comparison proves that the link really varied the latency; otherwise the bounds
    // above would also pass on a constant one.
    EXPECT_LT(snapshot->LatencyMinimumGet(), snapshot->LatencyMaximumGet());
    EXPECT_GT(snapshot->JitterGet(), 0);
    // Latencies lie within a band 3000 ns wide, so the difference between two of them cannot be
    // larger.
    EXPECT_LE(snapshot->JitterGet(), kResultJitterNs);
}

// The history is read only after all four seconds have passed, so no history read falls on a
// boundary while the traffic runs.
TEST_F(LatencyBasicJitterResultTest, IntervalSamplesTakenAtArrivalsMeasureTheirOwnPackets)
{
    ExpectIntervalsMeasureTheirOwnPackets(false);
}

TEST_F(LatencyBasicJitterResultTest, IntervalSamplesTakenAtReadsMeasureTheirOwnPackets)
{
    ExpectIntervalsMeasureTheirOwnPackets(true);
}

// Frames over two and a half sampling intervals: each closed interval is held
// once, the running one is updated in place, and the interval counts add up
// to the cumulative ones.
TEST_F(LatencyBasicResultTest, HistoryMergesEachIntervalOnce)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    LatencyBasicResultHistory* history = analyser->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kResultSecondNs);
    // Samples are looked up at this time plus whole seconds, so it must be read before the clock
    // advances.
    const long long origin = ServerNow();
    ASSERT_EQ(history->IntervalLengthGet(), 0u);

    // 250 frames 10 ms apart: 100, 100 and 50 per second.
    AddStream(250, 10 * kMs)->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
    // The half millisecond keeps frames off the second boundaries, and the first loop step is
    // shortened by it so that reads land exactly on them.
    sim.advanceClock(kMs / 2);
    StartPorts();
    const std::vector<long long> perInterval{100, 100, 50};
    long long total = 0;
    for (std::size_t closed = 1; closed <= perInterval.size(); ++closed) {
        SCOPED_TRACE("after " + std::to_string(closed) + " s");
        sim.advanceClock(kResultSecondNs - (closed == 1 ? kMs / 2 : 0));
        history->Refresh();
        // The extra sample is the running one, which exists as soon as an interval closes: after
        // the first second there are two, one closed and one just begun.
        ASSERT_EQ(history->IntervalLengthGet(), closed + 1);
        ASSERT_EQ(history->CumulativeLengthGet(), closed + 1);
        const long long stamp = origin + static_cast<long long>(closed) * kResultSecondNs;
        LatencyBasicResultData* interval = history->IntervalGetByTime(stamp);
        EXPECT_EQ(interval->PacketCountGet(), perInterval[closed - 1]);
        EXPECT_EQ(interval->PacketCountInvalidGet(), 0);
        EXPECT_EQ(interval->TypeGet(), ResultDataType::Interval);
        EXPECT_EQ(interval->LatencyMinimumGet(), kResultLatencyNs);
        EXPECT_EQ(interval->LatencyAverageGet(), kResultLatencyNs);
        EXPECT_EQ(interval->LatencyMaximumGet(), kResultLatencyNs);
        EXPECT_EQ(interval->JitterGet(), 0);
        total += perInterval[closed - 1];
        LatencyBasicResultData* cumulative = history->CumulativeGetByTime(stamp);
        // Cumulative samples carry the sum up to their time, 100, 200 and 250, while the interval
        // samples carry 100, 100 and 50.
        EXPECT_EQ(cumulative->PacketCountGet(), total);
        EXPECT_EQ(cumulative->LatencyAverageGet(), kResultLatencyNs);
        EXPECT_EQ(cumulative->JitterGet(), 0);
    }
    // A second read at the same moment changes nothing but the running samples.
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), perInterval.size() + 1);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 250);
    EXPECT_EQ(history->CumulativeLatestGet()->LatencyMaximumGet(), kResultLatencyNs);

    analyser->ResultClear();
    EXPECT_EQ(history->IntervalLengthGet(), 0u);
    EXPECT_EQ(history->CumulativeLengthGet(), 0u);
}

TEST_F(LatencyBasicResultTest, SamplesWithoutTimestampOrWithExtremeCountsStaySafe)
{
    LatencyBasicResultHistory* history = receiver->RxLatencyBasicAdd()->ResultHistoryGet();
    // Drops what fetching the history may have stored, so the lengths and indexes below count only
    // the records passed in here.
    history->Clear();
    // Three records follow: one without a timestamp, one with timestamp 100, and one with
    // timestamp 100 again but 12 packets instead of 10.
    LatencyCounters withoutTime;
    withoutTime[LatencyCounterId::PacketCount] = 10;
    withoutTime[LatencyCounterId::PacketCountInvalid] = 3;
    LatencyCounters timed = withoutTime;
    timed[LatencyCounterId::Timestamp] = 100;
    LatencyCounters updated = timed;
    updated[LatencyCounterId::PacketCount] = 12;
    using Record = Korbalux::Communication::Latency::Basic::History;
    history->AcceptResult(Record(1, {withoutTime}, {}));
    history->AcceptResult(Record(2, {timed}, {}));
    history->AcceptResult(Record(3, {updated}, {}));

    // The third record replaces the second because their timestamps match, so two samples remain.
    // The first has 10 - 3 = 7 valid packets, the updated one 12 - 3 = 9.
    ASSERT_EQ(history->IntervalLengthGet(), 2u);
    EXPECT_EQ(history->IntervalGetByIndex(0)->PacketCountValidGet(), 7);
    // The record names no interval duration, so the sample falls back to the history's sampling
    // interval.
    EXPECT_EQ(history->IntervalGetByIndex(0)->IntervalDurationGet(), history->SamplingIntervalDurationGet());
    EXPECT_EQ(history->IntervalGetByTime(100)->PacketCountValidGet(), 9);

    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    struct Row {
        long long packets;
        long long invalid;
        long long valid;
    };
    // Counts from zero up to the largest value are accepted, even with more invalid packets than
    // packets: 5 - 8 gives -3. The lowest possible difference, 0 - kMax, still fits into long
    // long.
    for (const Row& row : {Row{5, 8, -3}, Row{kMax, 0, kMax}, Row{0, kMax, -kMax}}) {
        SCOPED_TRACE(std::to_string(row.packets) + " - " + std::to_string(row.invalid));
        LatencyCounters extreme;
        extreme[LatencyCounterId::PacketCount] = row.packets;
        extreme[LatencyCounterId::PacketCountInvalid] = row.invalid;
        history->AcceptResult(Record(4, {extreme}, {}));
        // These records have no timestamp to look them up by, so the sample is read from the end
        // of the history.
        EXPECT_EQ(history->IntervalGetByIndex(static_cast<unsigned int>(history->IntervalLengthGet() - 1))
                      ->PacketCountValidGet(),
                  row.valid);
    }
    // A count below zero cannot be: the record is refused and changes nothing.
    const std::size_t held = history->IntervalLengthGet();
    // The first two rows would overflow in the subtraction, as kMax - (-1) and kMin - 1 do not
    // fit. The third would give a harmless-looking 0, so the check has to look at the counts and
    // not at their difference. The valid column is not used in this loop.
    for (const Row& row : {Row{kMax, -1, 0}, Row{kMin, 1, 0}, Row{kMin, kMin, 0}}) {
        SCOPED_TRACE(std::to_string(row.packets) + " - " + std::to_string(row.invalid));
        LatencyCounters negative;
        // No sample has this timestamp yet, so a record that was taken in by mistake would make
        // the history longer.
        negative[LatencyCounterId::Timestamp] = 500;
        negative[LatencyCounterId::PacketCount] = row.packets;
        negative[LatencyCounterId::PacketCountInvalid] = row.invalid;
        EXPECT_THROW(history->AcceptResult(Record(5, {negative}, {})), Korbalux::RPC::ClientErrors::MalformedReply);
        EXPECT_EQ(history->IntervalLengthGet(), held);
    }
}

// The two counts are factors rather than totals. The test multiplies them by the number of
// requests it expects for the two analysers, and one of them is zero for each server profile.
struct LatencyBatchRow {
    const char* name;
    sim::Profile profile;
    std::size_t batched;
    std::size_t single;
};

// Builds the whole configuration in one call, because the fixture has to hand it to its base class
// before its own constructor body runs.
sim::SimConfig LatencyLinkOf(sim::Profile profile)
{
    sim::SimConfig config = ManualClockConfig(profile);
    config.traffic.link.latencyNs = kResultLatencyNs;
    return config;
}

class LatencyBasicResultBatchTest : public SenderReceiver, public ::testing::WithParamInterface<LatencyBatchRow> {
protected:
    LatencyBasicResultBatchTest() : SenderReceiver(LatencyLinkOf(GetParam().profile)) {}
};

TEST_P(LatencyBasicResultBatchTest, ResultsRefreshOneRequestPerClassOrOnePerObject)
{
    // Two analysers with a snapshot and a history each give four results of two classes in one
    // list, which the refresh has to sort into requests.
    std::vector<LatencyBasic*> analysers{receiver->RxLatencyBasicAdd(), receiver->RxLatencyBasicAdd()};
    std::vector<AbstractRefreshableResult*> results;
    for (LatencyBasic* analyser : analysers) {
        results.push_back(analyser->ResultGet());
        results.push_back(analyser->ResultHistoryGet());
    }
    AddStream(20, 10 * kMs)->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
    StartPorts();
    sim.advanceClock(kResultSecondNs);

    // Emptied after the set-up and traffic, so that only the requests of the refresh are counted.
    sim.clearJournal();
    // RefreshResults returns pending replies; the result objects take their new figures when
    // AcceptResults is called on each.
    for (auto& pending : Detail::RefreshResults(connection->client, results)) {
        pending->AcceptResults();
    }
    const Journal sent = journal();
    const LatencyBatchRow& row = GetParam();
    // On the batched server the two snapshots share one request. On the legacy one there is no
    // batch, and each snapshot sends its own.
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<BasicResults::Results::GetCounters>>>(), row.batched);
    // A history is asked on its own: a record the server fails would cost the
    // others in its request the intervals the server lists once.
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<BasicResults::Results::GetHistory>>>(), 2 * row.batched);
    EXPECT_EQ(sent.count<BasicResults::Results::GetCounters>(), 2 * row.single);
    EXPECT_EQ(sent.count<BasicResults::Results::GetHistory>(), 2 * row.single);
    // The values must be the same whichever way they were fetched. The 20 frames need only 200 ms
    // of the second that was advanced.
    for (LatencyBasic* analyser : analysers) {
        EXPECT_EQ(analyser->ResultGet()->PacketCountGet(), 20);
        EXPECT_EQ(analyser->ResultGet()->LatencyAverageGet(), kResultLatencyNs);
        EXPECT_EQ(analyser->ResultHistoryGet()->CumulativeLatestGet()->PacketCountGet(), 20);
    }
}

// The profile decides the path: Modern expects one counter batch and two history batches, Legacy
// two single requests of each kind.
INSTANTIATE_TEST_SUITE_P(Servers, LatencyBasicResultBatchTest,
                         ::testing::Values(LatencyBatchRow{"batched", sim::Profile::Modern, 1, 0},
                                           LatencyBatchRow{"legacy", sim::Profile::Legacy, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One record for two snapshots, or three: neither snapshot takes anything.
TEST_F(LatencyBasicResultTest, ABatchedReplyWithTheWrongRecordCountUpdatesNothing)
{
    std::vector<AbstractRefreshableResult*> snapshots{receiver->RxLatencyBasicAdd()->ResultGet(),
                                                      receiver->RxLatencyBasicAdd()->ResultGet()};
    // The clock stands still from the creation of the snapshots to this read, so it equals the
    // timestamp they already carry and shows later whether one was touched.
    const long long before = ServerNow();
    for (std::size_t records : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        std::vector<RecursiveAttribute> reply(records, TreeFromText("list[i64[9], list[i32[100], i64[1]]]"));
        // Replaces the server's reply to the batched counter request with one that has one record
        // too few or too many for the two snapshots.
        sim.addFault(sim::Fault::Code(WireName<Wire::Batch<Wire::Bound<BasicResults::Results::GetCounters>>>(), 100,
                                      RecursiveAttribute(std::move(reply))));
        // Sending and accepting are both inside the expectation, so the test does not fix which of
        // the two steps raises the error.
        EXPECT_THROW(
            {
                for (auto& pending : Detail::RefreshResults(connection->client, snapshots)) {
                    pending->AcceptResults();
                }
            },
            TechnicalError);
        // Both are checked because a partial update would be wrong too: with one record the first
        // snapshot could have taken it, and with three both could have.
        for (AbstractRefreshableResult* object : snapshots) {
            auto* snapshot = dynamic_cast<LatencyBasicResultSnapshot*>(object);
            EXPECT_EQ(snapshot->RefreshTimestampGet(), before);
            EXPECT_EQ(snapshot->PacketCountGet(), 0);
        }
    }
}

} // namespace
} // namespace API::Testing
