// The latency distribution analyser's results against the simulator's receive
// engine over a link with latency and jitter, on the manual clock: the
// snapshot, the history with its merges, and the batched refresh with its
// fallback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/results/LatencyDistributionResultData.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/rx/LatencyDistribution.h"
#include "communication/commands/LatencyResults.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "sim/Fault.h"
#include "tests/api/rx/TimeStampedTraffic.h"

namespace API::Testing {
namespace {

namespace TrackerResults = Wire::Latency::Tracker;

constexpr long long kDistributionLatencyNs = 5000;
constexpr long long kDistributionJitterNs = 2000;
constexpr long long kDistributionFrames = 300;

long long SumOf(const std::vector<long long>& buckets) { return std::accumulate(buckets.begin(), buckets.end(), 0LL); }

// Every packet is in exactly one place: a bucket, below, above or invalid.
template <typename Result>
void ExpectEveryPacketPlacedOnce(const Result& result)
{
    EXPECT_EQ(SumOf(result.PacketCountBucketsGet()) + result.PacketCountBelowMinimumGet() +
                  result.PacketCountAboveMaximumGet() + result.PacketCountInvalidGet(),
              result.PacketCountGet());
}

class LatencyDistributionResultTest : public TimeStampedTraffic {
protected:
    LatencyDistributionResultTest() : TimeStampedTraffic(kDistributionLatencyNs, kDistributionJitterNs) {}

    // A tracker over [minimum, maximum) with time-stamped frames waiting to start.
    LatencyDistribution* TrackerOver(long long minimumNs, long long maximumNs)
    {
        LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
        tracker->RangeSet(minimumNs, maximumNs);
        TimeStampedStream(kDistributionFrames);
        return tracker;
    }
};

// The range covers every latency the link can give: all frames land in the
// buckets the jittered latency reaches, exactly as the server counted them.
// Everything is read through the snapshot's interface, as code that serves
// any latency distribution result reads it.
TEST_F(LatencyDistributionResultTest, SnapshotBucketsFollowTheConfiguredLatencyAndJitter)
{
    LatencyDistribution* tracker = TrackerOver(0, 10000);
    RunToCompletion(kDistributionFrames);
    const ResultLatencyDistribution& snapshot = *tracker->ResultGet();

    const Measurement measured = Measured(*tracker);
    const sim::rx::LatencyHistogram histogram = Histogram(*tracker);
    EXPECT_EQ(snapshot.PacketCountGet(), kDistributionFrames);
    EXPECT_EQ(snapshot.PacketCountValidGet(), kDistributionFrames);
    EXPECT_EQ(snapshot.PacketCountInvalidGet(), 0);
    EXPECT_EQ(snapshot.LatencyMinimumGet(), measured.minimumNs);
    EXPECT_EQ(snapshot.LatencyAverageGet(), measured.averageNs);
    EXPECT_EQ(snapshot.LatencyMaximumGet(), measured.maximumNs);
    EXPECT_EQ(snapshot.JitterGet(), measured.jitterNs);
    EXPECT_GE(snapshot.LatencyMinimumGet(), kDistributionLatencyNs - kDistributionJitterNs);
    EXPECT_LE(snapshot.LatencyMaximumGet(), kDistributionLatencyNs + kDistributionJitterNs);
    EXPECT_EQ(snapshot.RangeMinimumGet(), 0);
    EXPECT_EQ(snapshot.RangeMaximumGet(), 10000);
    EXPECT_EQ(snapshot.BucketWidthGet(), 100);
    EXPECT_EQ(snapshot.BucketCountGet(), 100);
    EXPECT_EQ(snapshot.PacketCountBucketsGet(), histogram.buckets());
    EXPECT_EQ(snapshot.PacketCountBelowMinimumGet(), 0);
    EXPECT_EQ(snapshot.PacketCountAboveMaximumGet(), 0);
    ExpectEveryPacketPlacedOnce(snapshot);

    const std::vector<long long> buckets = snapshot.PacketCountBucketsGet();
    for (std::size_t n = 0; n < buckets.size(); ++n) {
        const long long lowNs = static_cast<long long>(n) * 100;
        if (buckets[n] > 0) {
            EXPECT_GE(lowNs + 100, snapshot.LatencyMinimumGet()) << "bucket " << n;
            EXPECT_LE(lowNs, snapshot.LatencyMaximumGet()) << "bucket " << n;
        }
    }
}

// A range narrower than the jitter: the rest is below or above, and the
// buckets still add up with them to the packet count.
TEST_F(LatencyDistributionResultTest, SnapshotCountsWhatFallsOutsideTheRange)
{
    // The middle half of the jitter's spread around the latency.
    LatencyDistribution* tracker = TrackerOver(kDistributionLatencyNs - kDistributionJitterNs / 4,
                                               kDistributionLatencyNs + kDistributionJitterNs / 4);
    RunToCompletion(kDistributionFrames);
    LatencyDistributionResultSnapshot* snapshot = tracker->ResultGet();

    const sim::rx::LatencyHistogram histogram = Histogram(*tracker);
    EXPECT_EQ(snapshot->PacketCountBelowMinimumGet(), histogram.below());
    EXPECT_EQ(snapshot->PacketCountAboveMaximumGet(), histogram.above());
    EXPECT_GT(histogram.below(), 0);
    EXPECT_GT(histogram.above(), 0);
    EXPECT_EQ(snapshot->PacketCountBucketsGet(), histogram.buckets());
    ExpectEveryPacketPlacedOnce(*snapshot);
}

// Records without the three overflow counters read 0 on the snapshot but are
// unavailable on a sample; the valid count saturates at the int64 edges.
TEST_F(LatencyDistributionResultTest, MissingAndExtremeCountersOnSnapshotAndSample)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultSnapshot* snapshot = tracker->ResultGet();
    TrackerResults::Counters counters;
    counters[CounterId::PacketCount] = 4;
    snapshot->AcceptResult(TrackerResults::Result{9, counters, {1, 3}});
    // Read through the interface too: the snapshot's zeros, not the samples' errors.
    const ResultLatencyDistribution& read = *snapshot;
    EXPECT_EQ(read.PacketCountInvalidGet(), 0);
    EXPECT_EQ(read.PacketCountBelowMinimumGet(), 0);
    EXPECT_EQ(read.PacketCountAboveMaximumGet(), 0);
    EXPECT_EQ(read.PacketCountValidGet(), 4);
    EXPECT_EQ(read.PacketCountBucketsGet(), (std::vector<long long>{1, 3}));
    EXPECT_THROW(snapshot->JitterGet(), PrivateExceptions::CounterUnavailable);

    // At the int64 edges the valid count is exact; a count below zero is
    // refused and leaves the record held.
    counters[CounterId::PacketCount] = 0;
    counters[CounterId::PacketCountInvalid] = std::numeric_limits<long long>::max();
    snapshot->AcceptResult(TrackerResults::Result{10, counters, {}});
    EXPECT_EQ(snapshot->PacketCountValidGet(), -std::numeric_limits<long long>::max());
    counters[CounterId::PacketCount] = std::numeric_limits<long long>::max();
    counters[CounterId::PacketCountInvalid] = -1;
    EXPECT_THROW(snapshot->AcceptResult(TrackerResults::Result{11, counters, {}}),
                 Korbalux::RPC::ClientErrors::MalformedReply);
    EXPECT_EQ(snapshot->PacketCountValidGet(), -std::numeric_limits<long long>::max());

    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    TrackerResults::ResultHistory record;
    record.refreshTimestamp = 11;
    record.cumulative = {TrackerResults::Counters{}};
    record.cumulative[0][CounterId::PacketCount] = 2;
    record.cumulativeBuckets = {{}};
    history->AcceptResult(record);
    const LatencyDistributionResultData* sample = history->CumulativeLatestGet();
    EXPECT_THROW(sample->PacketCountBelowMinimumGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_THROW(sample->PacketCountInvalidGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_TRUE(sample->PacketCountBucketsGet().empty()) << "an empty bucket list";
}

// The completed lists leave out the running (last) sample; unlike the latest
// interval, a lone interval sample is not taken for a closed one.
TEST_F(LatencyDistributionResultTest, CompletedSamplesLeaveOutTheRunningOne)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    history->Clear();
    EXPECT_TRUE(history->CumulativeCompletedGet().empty());
    EXPECT_TRUE(history->IntervalCompletedGet().empty());

    TrackerResults::ResultHistory record;
    record.refreshTimestamp = 40;
    for (long long timestamp : {10, 20, 30}) {
        TrackerResults::Counters counters;
        counters[CounterId::Timestamp] = timestamp;
        record.cumulative.push_back(counters);
        record.cumulativeBuckets.push_back({timestamp});
    }
    record.interval = {record.cumulative[0]};
    record.intervalBuckets = {{1}};
    history->AcceptResult(record);

    EXPECT_EQ(history->CumulativeCompletedGet(),
              (std::vector<LatencyDistributionResultData*>{history->CumulativeGetByIndex(0),
                                                           history->CumulativeGetByIndex(1)}));
    EXPECT_EQ(history->IntervalLatestGet(), history->IntervalGetByIndex(0));
    EXPECT_TRUE(history->IntervalCompletedGet().empty()) << "a lone interval sample is still running";
}

// A sample without its interval duration has none of its own, and a
// cumulative one must not take the history's: nothing is asked.
TEST_F(LatencyDistributionResultTest, ASampleWithoutItsIntervalDurationAsksNothing)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistributionResultHistory* history = receiver->RxLatencyDistributionAdd()->ResultHistoryGet();
    TrackerResults::ResultHistory record;
    record.refreshTimestamp = 5;
    record.cumulative = {TrackerResults::Counters{}};
    record.cumulative[0][CounterId::Timestamp] = 5;
    record.cumulativeBuckets = {{1}};
    history->Clear();
    history->AcceptResult(record);
    sim.clearJournal();

    EXPECT_THROW(history->CumulativeLatestGet()->IntervalDurationGet(), PrivateExceptions::CounterUnavailable);
    EXPECT_TRUE(journal().names().empty());
}

// A pass with fewer bucket lists than samples cannot be paired: the record is
// refused as a malformed reply before anything is merged, whether it came in
// a reply or was handed over.
TEST_F(LatencyDistributionResultTest, ARecordWithFewerBucketListsThanSamplesIsRefusedWhole)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistributionResultHistory* history = receiver->RxLatencyDistributionAdd()->ResultHistoryGet();
    const long long refreshed = history->RefreshTimestampGet();
    const std::size_t cumulative = history->CumulativeLengthGet();
    const std::size_t interval = history->IntervalLengthGet();

    TrackerResults::ResultHistory record;
    record.refreshTimestamp = refreshed + 1;
    for (long long timestamp : {refreshed + 1, refreshed + 2}) {
        TrackerResults::Counters counters;
        counters[CounterId::Timestamp] = timestamp;
        record.interval.push_back(counters);
        record.cumulative.push_back(counters);
        record.intervalBuckets.push_back({1});
    }
    record.cumulativeBuckets = {{1}};

    const std::string command = WireName<TrackerResults::Results::GetHistory>();
    sim.addFault(sim::Fault::Code(command, 100, TrackerResults::Pack(record)));
    const auto refused = [&](const char* how, const auto& merge) {
        SCOPED_TRACE(how);
        try {
            merge();
            ADD_FAILURE() << "the record was accepted";
        } catch (const TechnicalError& error) {
            EXPECT_NE(std::string(error.what()).find("Malformed reply to " + command), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(history->RefreshTimestampGet(), refreshed);
        EXPECT_EQ(history->CumulativeLengthGet(), cumulative);
        EXPECT_EQ(history->IntervalLengthGet(), interval);
    };
    refused("a reply", [&] { history->Refresh(); });
    refused("handed over", [&] { history->AcceptResult(record); });
}

// A histogram cannot hold more buckets than the BucketCount it states, nor a
// bucket or count below zero: such a record is refused as a malformed reply to
// its command and leaves what the snapshot and the history hold, whether it
// came in a reply or was handed over. Fewer buckets than stated pass.
TEST_F(LatencyDistributionResultTest, AnImpossibleHistogramIsRefusedAndChangesNothing)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistribution* tracker = TrackerOver(0, 10000);
    RunToCompletion(kDistributionFrames);
    LatencyDistributionResultSnapshot* snapshot = tracker->ResultGet();
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    const std::vector<long long> buckets = snapshot->PacketCountBucketsGet();
    const std::size_t cumulative = history->CumulativeLengthGet();

    struct Row {
        const char* name;
        long long stated;
        std::vector<long long> buckets;
        long long packets;
        std::string problem;
    };
    const Row rows[] = {
        {"1,000,000 buckets where 100 are stated", 100, std::vector<long long>(1000000, 0), 10,
         "1000000 buckets, more than the BucketCount 100"},
        {"a negative bucket count", -1, {}, 10, "BucketCount -1, negative"},
        {"a negative bucket", 100, {5, -5}, 10, "bucket 1 -5, negative"},
        {"a negative packet count", 100, {}, -10, "PacketCount -10, negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrackerResults::Result counters;
        counters.counters[CounterId::PacketCount] = row.packets;
        counters.counters[CounterId::BucketCount] = row.stated;
        counters.buckets = row.buckets;
        TrackerResults::ResultHistory samples;
        samples.refreshTimestamp = history->RefreshTimestampGet() + 1;
        samples.cumulative = {counters.counters};
        samples.cumulativeBuckets = {row.buckets};

        const std::string single = WireName<TrackerResults::Results::GetCounters>();
        const std::string sampled = WireName<TrackerResults::Results::GetHistory>();
        const auto refused = [&](const std::string& command, const auto& take) {
            try {
                take();
                ADD_FAILURE() << "accepted";
            } catch (const Korbalux::RPC::ClientErrors::MalformedReply& error) {
                EXPECT_EQ(error.getMessage(), "Malformed reply to " + command + ": " +
                                                  (command == sampled ? "cumulative sample 0: " : "") + row.problem);
            }
            EXPECT_EQ(snapshot->PacketCountBucketsGet(), buckets);
            EXPECT_EQ(snapshot->PacketCountGet(), kDistributionFrames);
            EXPECT_EQ(history->CumulativeLengthGet(), cumulative);
        };
        sim.addFault(sim::Fault::Code(single, 100, TrackerResults::Pack(counters)));
        refused(single, [&] { snapshot->Refresh(); });
        refused(single, [&] { snapshot->AcceptResult(counters); });
        sim.addFault(sim::Fault::Code(sampled, 100, TrackerResults::Pack(samples)));
        refused(sampled, [&] { history->Refresh(); });
        refused(sampled, [&] { history->AcceptResult(samples); });
    }

    TrackerResults::Result fewer;
    fewer.counters[CounterId::BucketCount] = 100;
    fewer.buckets = {1, 2};
    snapshot->AcceptResult(fewer);
    EXPECT_EQ(snapshot->PacketCountBucketsGet(), fewer.buckets);
}

// Each description shows its own keys: the snapshot its range, a sample its
// type and interval duration; neither the buckets' width or count.
TEST_F(LatencyDistributionResultTest, DescriptionsShowTheSnapshotsRangeAndTheSamplesInterval)
{
    using CounterId = TrackerResults::CounterId;
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    TrackerResults::ResultHistory record;
    record.refreshTimestamp = 3;
    record.cumulative = {TrackerResults::Counters{}};
    record.cumulative[0][CounterId::Timestamp] = 3;
    record.cumulativeBuckets = {{}};
    history->Clear();
    history->AcceptResult(record);
    const std::string snapshot = tracker->ResultGet()->DescriptionGet();
    const std::string sample = history->CumulativeLatestGet()->DescriptionGet();

    const auto shows = [](const std::string& description, const std::string& key) {
        return description.find(key) != std::string::npos;
    };
    for (const char* key : {"Range.Minimum", "Range.Maximum", "Refresh.Timestamp", "PacketCount.Valid", "Jitter"}) {
        EXPECT_TRUE(shows(snapshot, key)) << key << " in\n" << snapshot;
    }
    for (const char* key : {"Bucket.", "Interval.Duration", "Snapshot.Type"}) {
        EXPECT_FALSE(shows(snapshot, key)) << key << " in\n" << snapshot;
    }
    for (const char* key : {"Interval.Duration", "Snapshot.Type", "PacketCount.BelowMinimum", "Latency.Average"}) {
        EXPECT_TRUE(shows(sample, key)) << key << " in\n" << sample;
    }
    for (const char* key : {"Bucket.", "Range."}) {
        EXPECT_FALSE(shows(sample, key)) << key << " in\n" << sample;
    }
}

// Every call makes a new snapshot in place of the last; a failed one keeps it.
TEST_F(LatencyDistributionResultTest, ResultGetReplacesTheSnapshotUnlessItsRefreshFails)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultSnapshot* first = tracker->ResultGet();
    const proxy::Proxy<LatencyDistributionResultSnapshot> firstProxy(first);
    LatencyDistributionResultSnapshot* second = tracker->ResultGet();
    EXPECT_FALSE(firstProxy) << "the first snapshot is gone";
    ASSERT_NE(second, nullptr);

    const proxy::Proxy<LatencyDistributionResultSnapshot> secondProxy(second);
    sim.addFault(
        sim::Fault::Throw(WireName<TrackerResults::Results::GetCounters>(), {"TechnicalError"}, "no counters"));
    EXPECT_THROW(tracker->ResultGet(), Korbalux::RPC::Exception);
    EXPECT_TRUE(secondProxy) << "a failed replacement keeps the last snapshot";
    EXPECT_EQ(second->PacketCountGet(), 0);
}

// Sampled each millisecond while the frames arrive: the interval samples add
// up to the cumulative one, bucket by bucket, and each sample places every
// packet once. A refresh at the same moment updates the running samples in
// place; a later one appends.
TEST_F(LatencyDistributionResultTest, HistoryIntervalsAddUpToTheCumulativeSample)
{
    LatencyDistribution* tracker = TrackerOver(0, 10000);
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    history->SamplingBufferLengthSet(1000);
    history->SamplingIntervalDurationSet(kMs);
    RunToCompletion(kDistributionFrames);
    history->Refresh();

    const std::vector<LatencyDistributionResultData*> intervals = history->IntervalGet();
    ASSERT_GE(intervals.size(), 3u);
    std::vector<long long> summed(100, 0);
    long long packets = 0;
    long long minimum = std::numeric_limits<long long>::max();
    long long maximum = 0;
    for (const LatencyDistributionResultData* interval : intervals) {
        ExpectEveryPacketPlacedOnce(*interval);
        EXPECT_EQ(interval->TypeGet(), ResultDataType::Interval);
        if (interval->PacketCountValidGet() > 0) {
            EXPECT_GE(interval->LatencyMinimumGet(), kDistributionLatencyNs - kDistributionJitterNs / 2);
            EXPECT_LE(interval->LatencyMaximumGet(), kDistributionLatencyNs + kDistributionJitterNs / 2);
            minimum = std::min(minimum, interval->LatencyMinimumGet());
            maximum = std::max(maximum, interval->LatencyMaximumGet());
        } else {
            EXPECT_EQ(interval->LatencyMaximumGet(), 0) << "nothing measured, as in the cumulative sample";
        }
        packets += interval->PacketCountGet();
        const std::vector<long long> buckets = interval->PacketCountBucketsGet();
        ASSERT_EQ(buckets.size(), summed.size());
        for (std::size_t n = 0; n < buckets.size(); ++n) {
            summed[n] += buckets[n];
        }
    }
    const LatencyDistributionResultData* cumulative = history->CumulativeLatestGet();
    EXPECT_EQ(packets, kDistributionFrames);
    EXPECT_EQ(cumulative->PacketCountGet(), kDistributionFrames);
    EXPECT_EQ(cumulative->PacketCountBucketsGet(), summed);
    EXPECT_EQ(cumulative->PacketCountBucketsGet(), Histogram(*tracker).buckets());
    EXPECT_EQ(cumulative->LatencyAverageGet(), Measured(*tracker).averageNs);
    EXPECT_EQ(cumulative->LatencyMinimumGet(), minimum) << "the smallest interval minimum";
    EXPECT_EQ(cumulative->LatencyMaximumGet(), maximum) << "the largest interval maximum";
    ExpectEveryPacketPlacedOnce(*cumulative);

    const std::size_t held = history->IntervalLengthGet();
    history->Refresh();
    EXPECT_EQ(history->IntervalLengthGet(), held) << "the running sample is updated in place";
    sim.advanceClock(3 * kMs);
    history->Refresh();
    EXPECT_GT(history->IntervalLengthGet(), held) << "closed intervals are appended";
}

// Frames 10 ms apart over one-second intervals, so that none is in flight at
// a boundary: a second tracker, cleared at every boundary, measures each
// interval's packets on its own, and the history's interval samples (read once
// at the end, their boundaries taken at arrivals) carry its figures.
TEST_F(LatencyDistributionResultTest, IntervalSamplesMeasureTheirOwnPackets)
{
    constexpr long long kSecondNs = 1000 * kMs;
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistribution* reference = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    history->SamplingIntervalDurationSet(kSecondNs);
    Sync();
    const long long origin = sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
    AddStream(250, 10 * kMs)->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
    sim.advanceClock(kMs / 2);
    StartPorts();

    std::vector<Measurement> closed;
    for (int second = 1; second <= 4; ++second) {
        sim.advanceClock(kSecondNs - (second == 1 ? kMs / 2 : 0));
        closed.push_back(Measured(*reference));
        reference->ResultClear();
    }
    history->Refresh();

    for (std::size_t k = 0; k < closed.size(); ++k) {
        SCOPED_TRACE("interval " + std::to_string(k + 1));
        const LatencyDistributionResultData* interval =
            history->IntervalGetByTime(origin + static_cast<long long>(k + 1) * static_cast<long long>(kSecondNs));
        ASSERT_NE(interval, nullptr);
        EXPECT_EQ(interval->PacketCountGet(), closed[k].packets);
        EXPECT_EQ(interval->LatencyMinimumGet(), closed[k].minimumNs);
        EXPECT_EQ(interval->LatencyAverageGet(), closed[k].averageNs);
        EXPECT_EQ(interval->LatencyMaximumGet(), closed[k].maximumNs);
        EXPECT_EQ(interval->JitterGet(), closed[k].jitterNs);
    }
    EXPECT_EQ(closed[0].packets, 100);
    EXPECT_GT(closed[0].jitterNs, 0);
    EXPECT_EQ(closed[3].packets, 0) << "the last interval is idle";
}

// A merged sample without its timestamp counter is appended, and the
// server's samples after it merge as ever: appended, then updated in place.
TEST_F(LatencyDistributionResultTest, ASampleWithoutTimestampNeverBlocksLaterMerges)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultHistory* history = tracker->ResultHistoryGet();
    const std::size_t before = history->CumulativeLengthGet();

    TrackerResults::ResultHistory stampless;
    stampless.refreshTimestamp = 1;
    stampless.cumulative = {TrackerResults::Counters{}};
    stampless.cumulativeBuckets = {{7, 8}};
    history->AcceptResult(stampless);
    ASSERT_EQ(history->CumulativeLengthGet(), before + 1);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountBucketsGet(), (std::vector<long long>{7, 8}));

    history->Refresh();
    EXPECT_EQ(history->CumulativeLengthGet(), before + 2);
    EXPECT_EQ(history->CumulativeLatestGet()->PacketCountGet(), 0);
    history->Refresh();
    EXPECT_EQ(history->CumulativeLengthGet(), before + 2) << "the same server sample, updated in place";
    EXPECT_EQ(history->CumulativeGetByIndex(static_cast<unsigned int>(before))->PacketCountBucketsGet(),
              (std::vector<long long>{7, 8}));
}

struct DistributionBatchRow {
    const char* name;
    sim::Profile profile;
    std::size_t batched;
    std::size_t single;
};

class LatencyDistributionBatchTest : public SenderReceiver, public ::testing::WithParamInterface<DistributionBatchRow> {
protected:
    LatencyDistributionBatchTest() : SenderReceiver(OverLinkWith(GetParam().profile)) {}

    static sim::SimConfig OverLinkWith(sim::Profile profile)
    {
        sim::SimConfig config = ManualClockOverLink(kDistributionLatencyNs, kDistributionJitterNs);
        config.profile = profile;
        return config;
    }
};

// Two trackers: one request per result class with "/Batch", else one per
// object; each ends with what a refresh of its own gives.
TEST_P(LatencyDistributionBatchTest, ResultsRefreshPerClass)
{
    std::vector<LatencyDistribution*> trackers{receiver->RxLatencyDistributionAdd(),
                                               receiver->RxLatencyDistributionAdd()};
    std::vector<AbstractRefreshableResult*> results;
    for (LatencyDistribution* tracker : trackers) {
        tracker->RangeSet(0, 10000);
        results.push_back(tracker->ResultGet());
        results.push_back(tracker->ResultHistoryGet());
    }
    AddStream(kDistributionFrames, 10000)->FrameGet().at(0)->FrameTagTimeGet()->Enable(true);
    StartPorts();
    sim.advanceClock(kDistributionFrames * 10000 + 10 * kMs);

    sim.clearJournal();
    for (auto& pending : Detail::RefreshResults(connection->client, results)) {
        pending->AcceptResults();
    }
    const Journal sent = journal();
    const DistributionBatchRow& row = GetParam();
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<TrackerResults::Results::GetCounters>>>(), row.batched);
    // A history is asked on its own: a record the server fails would cost the
    // others in its request the intervals the server lists once.
    EXPECT_EQ(sent.count<Wire::Batch<Wire::Bound<TrackerResults::Results::GetHistory>>>(), 2 * row.batched);
    EXPECT_EQ(sent.count<TrackerResults::Results::GetCounters>(), 2 * row.single);
    EXPECT_EQ(sent.count<TrackerResults::Results::GetHistory>(), 2 * row.single);
    for (std::size_t n = 0; n < trackers.size(); ++n) {
        const auto* snapshot = static_cast<LatencyDistributionResultSnapshot*>(results[2 * n]);
        const LatencyDistributionResultData* latest = trackers[n]->ResultHistoryGet()->CumulativeLatestGet();
        EXPECT_EQ(snapshot->PacketCountGet(), kDistributionFrames);
        EXPECT_EQ(latest->PacketCountGet(), kDistributionFrames);
        EXPECT_EQ(SumOf(snapshot->PacketCountBucketsGet()), kDistributionFrames);
        EXPECT_EQ(latest->PacketCountBucketsGet(), snapshot->PacketCountBucketsGet());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, LatencyDistributionBatchTest,
                         ::testing::Values(DistributionBatchRow{"batched", sim::Profile::Modern, 1, 0},
                                           DistributionBatchRow{"legacy", sim::Profile::Legacy, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LatencyDistributionResultTest, BatchedReplyWithAnotherRecordCountUpdatesNothing)
{
    LatencyDistribution* first = TrackerOver(0, 10000);
    LatencyDistribution* second = receiver->RxLatencyDistributionAdd();
    LatencyDistributionResultSnapshot* firstSnapshot = first->ResultGet();
    LatencyDistributionResultHistory* firstHistory = first->ResultHistoryGet();
    std::vector<AbstractRefreshableResult*> results{firstSnapshot, second->ResultGet(), firstHistory,
                                                    second->ResultHistoryGet()};
    RunToCompletion(kDistributionFrames);
    sim.addFault(
        sim::Fault::BatchRecords(WireName<Wire::Batch<Wire::Bound<TrackerResults::Results::GetCounters>>>(), -1));
    sim.addFault(
        sim::Fault::BatchRecords(WireName<Wire::Batch<Wire::Bound<TrackerResults::Results::GetHistory>>>(), 1));

    auto pending = Detail::RefreshResults(connection->client, results);
    ASSERT_EQ(pending.size(), 2u);
    for (auto& reply : pending) {
        EXPECT_THROW(reply->AcceptResults(), TechnicalError);
    }
    EXPECT_EQ(firstSnapshot->PacketCountGet(), 0);
    EXPECT_TRUE(firstSnapshot->PacketCountBucketsGet() == std::vector<long long>(100, 0));
    EXPECT_EQ(firstHistory->CumulativeLatestGet()->PacketCountGet(), 0);
}

} // namespace
} // namespace API::Testing
