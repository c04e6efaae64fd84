// The latency distribution analyser against the simulated server on the
// manual clock: what it sends, what it keeps, and the histogram the server
// builds with the settings it forwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/rx/LatencyDistribution.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Latency.h"
#include "sim/Fault.h"
#include "tests/api/rx/TimeStampedTraffic.h"

namespace API::Testing {
namespace {

namespace Tracker = Wire::Latency::Tracker;

constexpr long long kTrackerLatencyNs = 5000;
constexpr long long kTrackerJitterNs = 2000;

// The jitter spreads the latencies from 4000 to 6000 ns, which lets a range set inside those
// bounds have frames below, within and above it.
class LatencyDistributionTest : public TimeStampedTraffic {
protected:
    LatencyDistributionTest() : TimeStampedTraffic(kTrackerLatencyNs, kTrackerJitterNs) {}

    // Records in `recorded` the latency of every frame that arrives at the
    // receiver from now on, worked out here from its arrival time and the
    // time stamp in its last eight bytes.
    void RecordLatencies()
    {
        sim.withState([&](sim::SimState& state) {
            // Only later arrivals are reported, so this has to be called before the traffic runs.
            // The callback writes to a member through this, so the fixture must outlive the last
            // arrival.
            state.traffic().subscribeArrivals(receiver->getRemoteId(), [this](const sim::Arrival& arrival) {
                const std::vector<std::uint8_t>& bytes = arrival.bytes();
                std::uint64_t sentUs = 0;
                // The time stamp is big-endian: each step shifts what has been read up by one byte
                // and adds the next. Final bytes 0x13 and 0x88 after six zeros give 19 * 256 + 136
                // = 5000.
                for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i) {
                    sentUs = (sentUs << 8) | bytes[i];
                }
                // The stamp counts microseconds and the arrival nanoseconds. A stamp of 7 and an
                // arrival at 12300 give 12300 - 7000 = 5300 ns.
                recorded.push_back(arrival.arrivalNs - static_cast<long long>(sentUs) * 1000);
            });
        });
    }

    std::vector<long long> recorded;
};

TEST_F(LatencyDistributionTest, ANewTrackerCreatesReadsItsRangeAndInstallsTheEmptyFilter)
{
    sim.clearJournal();
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();

    const Journal sent = journal();
    // Comparing the whole list fixes the order as well: the tracker must exist before its range
    // can be read, and the filter comes last.
    EXPECT_EQ(sent.names(), (std::vector<std::string>{WireName<Tracker::Create>(), WireName<Tracker::GetRange>(),
                                                      WireName<Tracker::SetFilter>()}));
    EXPECT_EQ(std::get<1>(sent.last<Tracker::SetFilter>()), "");
    EXPECT_EQ(tracker->FilterGet(), "");
    // The range is the one read from the server during creation, from 0 to 1000000000 ns, which is
    // one second.
    EXPECT_EQ(tracker->RangeGet(), (LatencyDistributionRange{0, 1000000000}));
    EXPECT_EQ(receiver->RxLatencyDistributionGet(), (std::vector<LatencyDistribution*>{tracker}));
}

TEST_F(LatencyDistributionTest, AFailedRangeReadDestroysTheNewTrackerBeforeTheErrorIsRaised)
{
    // The fault hits the second request of the creation, when the server already holds a tracker
    // that the client has not yet handed out.
    sim.addFault(sim::Fault::Throw(WireName<Tracker::GetRange>(), {"TechnicalError"}, "range unavailable"));
    sim.clearJournal();

    EXPECT_THROW(receiver->RxLatencyDistributionAdd(), Korbalux::RPC::Exception);
    const Journal sent = journal();
    // SetFilter is missing because the failed read ends the setup, and Destroy takes its place.
    // Without it the server would keep a tracker that no client object refers to.
    EXPECT_EQ(sent.names(), (std::vector<std::string>{WireName<Tracker::Create>(), WireName<Tracker::GetRange>(),
                                                      WireName<Tracker::Destroy>()}));
    // The tracker the server made is gone again.
    EXPECT_EQ(ServerCount<sim::LatencyTrackerObject>(), 0u);
    // The port must not list the failed tracker either, or callers would reach an object whose
    // server side is gone.
    EXPECT_TRUE(receiver->RxLatencyDistributionGet().empty());
}

TEST_F(LatencyDistributionTest, BucketsAndBothSidesOfTheRangeAccountForEveryFrame)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    // Narrower than the link's 4000 to 6000 ns, so that frames fall on both sides of the range.
    tracker->RangeSet(4500, 5500);
    RecordLatencies();
    TimeStampedStream(1000);
    RunToCompletion(1000);

    const sim::rx::LatencyHistogram histogram = Histogram(*tracker);
    const std::vector<long long>& buckets = histogram.buckets();
    ASSERT_EQ(recorded.size(), 1000u);
    // The range is half open: a latency of exactly 4500 belongs to the first bucket, while one of
    // exactly 5500 already counts as above.
    const auto below = std::count_if(recorded.begin(), recorded.end(), [](long long l) { return l < 4500; });
    const auto above = std::count_if(recorded.begin(), recorded.end(), [](long long l) { return l >= 5500; });
    // The first bucket runs from 4500 up to but not including 4510. Its 10 ns are a hundredth of
    // the 1000 ns range, the same proportion as the width of 100 for a range of 10000 further
    // down.
    const auto inFirstBucket =
        std::count_if(recorded.begin(), recorded.end(), [](long long l) { return l >= 4500 && l < 4510; });
    // Rules out that the comparisons below merely match zero with zero.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
    EXPECT_EQ(histogram.below(), below);
    EXPECT_EQ(histogram.above(), above);
    EXPECT_EQ(buckets.front(), inFirstBucket);
    // Every frame lands in exactly one place, so the two sides and the buckets add up to the
    // number sent. The start value 0LL makes the sum a long long like the buckets.
    EXPECT_EQ(histogram.below() + histogram.above() + std::accumulate(buckets.begin(), buckets.end(), 0LL), 1000);
    EXPECT_EQ(Measured(*tracker).packets, 1000);
}

TEST_F(LatencyDistributionTest, RangeSetSendsBothValuesAndKeepsThemOnceAccepted)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    sim.clearJournal();
    tracker->RangeSet(100, 900);

    EXPECT_EQ(journal().calls<Tracker::SetRange>(),
              (std::vector<Tracker::SetRange::argument_type>{{tracker->getRemoteId(), 100, 900}}));
    // Cleared again so that the empty journal at the end proves the getters answer from the kept
    // range without asking the server.
    sim.clearJournal();
    EXPECT_EQ(tracker->RangeMinimumGet(), 100);
    EXPECT_EQ(tracker->RangeMaximumGet(), 900);
    EXPECT_TRUE(journal().names().empty());
}

TEST_F(LatencyDistributionTest, ARangeTheServerRefusesLeavesTheKeptRange)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    tracker->RangeSet(100, 900);

    // The minimum exceeds the maximum. The client does not check this itself: the refusal comes
    // back as an RPC exception, and the kept range changes only after the server has accepted a
    // new one.
    EXPECT_THROW(tracker->RangeSet(900, 100), Korbalux::RPC::Exception);
    EXPECT_EQ(tracker->RangeGet(), (LatencyDistributionRange{100, 900}));
}

TEST_F(LatencyDistributionTest, BucketWidthAndCountAreAskedOnEveryCall)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    tracker->RangeSet(0, 10000);
    sim.clearJournal();

    // Each value is read twice because a cached one would give the same answer; the two requests
    // counted below are what tells them apart. The range of 10000 in 100 buckets gives a width of
    // 100.
    EXPECT_EQ(tracker->BucketWidthGet(), 100);
    EXPECT_EQ(tracker->BucketWidthGet(), 100);
    EXPECT_EQ(tracker->BucketCountGet(), 100);
    EXPECT_EQ(tracker->BucketCountGet(), 100);
    const Journal sent = journal();
    EXPECT_EQ(sent.count<Tracker::GetBucketWidth>(), 2u);
    EXPECT_EQ(sent.count<Tracker::GetBucketCount>(), 2u);
}

TEST_F(LatencyDistributionTest, FrameTagSetCopiesASequenceNumberTagWithoutComparingTypes)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    FrameTagTx* sequence = TimeStampedStream(1)->FrameGet().at(0)->FrameTagSequenceGet();
    sim.clearJournal();

    // Unlike the basic latency analyser, which refuses such a tag before sending anything, the
    // tracker takes over whatever type the tag has.
    tracker->FrameTagSet(*sequence);
    // Reads of the transmit tag's own settings are left out, since only what is written to the
    // tracker, and in which order, matters here.
    const Journal sent = journal()
                             .without<Wire::Frame::GetTagFormat>()
                             .without<Wire::Frame::GetTagMetrics>()
                             .without<Wire::Frame::GetTagPosition>();
    EXPECT_EQ(sent.names(), (std::vector<std::string>{WireName<Tracker::Tags::SetTagFormat>(),
                                                      WireName<Tracker::Tags::SetTagMetrics>(),
                                                      WireName<Tracker::Tags::SetTagPosition>()}));
    EXPECT_EQ(std::get<1>(sent.last<Tracker::Tags::SetTagFormat>()), (packet::TagFormat{packet::SequenceNumber, 0}));
    // The request carries the position as a signed 32-bit value, hence the cast before comparing.
    EXPECT_EQ(std::get<1>(sent.last<Tracker::Tags::SetTagPosition>()),
              static_cast<std::int32_t>(sequence->PositionGet()));
    EXPECT_EQ(tracker->GetTagFormat().type, packet::SequenceNumber);
    // The first value is 4 for the sequence number, where the time stamp tag has 8, so the metrics
    // really came from the tag.
    EXPECT_EQ(tracker->GetTagMetrics(), (packet::TagMetrics{4, 1}));
}

TEST_F(LatencyDistributionTest, FilterSetKeepsTheCountsAndResultClearForgetsThem)
{
    LatencyDistribution* tracker = receiver->RxLatencyDistributionAdd();
    TimeStampedStream(10);
    RunToCompletion(10);

    sim.clearJournal();
    // Set after the frames have arrived: only the filter request goes out, with no reset, and the
    // 10 frames stay counted.
    tracker->FilterSet("ether proto 0x0800");
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Tracker::SetFilter>()}));
    EXPECT_EQ(tracker->FilterGet(), "ether proto 0x0800");
    EXPECT_EQ(Measured(*tracker).packets, 10);

    sim.clearJournal();
    tracker->ResultClear();
    EXPECT_EQ(journal().names(), (std::vector<std::string>{WireName<Tracker::Reset>()}));
    EXPECT_EQ(Measured(*tracker).packets, 0);
    // The two sides of the range are counted apart from the buckets, so they are checked to be
    // forgotten as well.
    EXPECT_EQ(Histogram(*tracker).below() + Histogram(*tracker).above(), 0);
}

} // namespace
} // namespace API::Testing
