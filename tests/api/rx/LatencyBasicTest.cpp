// The basic latency analyser against the simulated server on the manual
// clock: what it sends, and what the server measures with the settings it
// forwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "api/core/PrivateExceptions.h"
#include "api/rx/FrameTagRx.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/rx/LatencyBasic.h"
#include "communication/commands/Latency.h"
#include "sim/Fault.h"
#include "tests/api/rx/TimeStampedTraffic.h"

namespace API::Testing {
namespace {

namespace Basic = Wire::Latency::Basic;

constexpr long long kBasicLatencyNs = 5000;
// Full width of the spread, not the deviation to one side: half of it lies on either side of the
// latency, so frames take between 4000 and 6000 ns.
constexpr long long kBasicJitterNs = 2000;

class LatencyBasicTest : public TimeStampedTraffic {
protected:
    LatencyBasicTest() : TimeStampedTraffic(kBasicLatencyNs) {}
};

// The jitter is given to the base class at construction, so the tests that need a spread have a
// fixture of their own and the others keep exact latencies to compare with.
class LatencyBasicJitterTest : public TimeStampedTraffic {
protected:
    LatencyBasicJitterTest() : TimeStampedTraffic(kBasicLatencyNs, kBasicJitterNs) {}
};

TEST_F(LatencyBasicTest, MeasuresTheLinkLatencyOfEveryFrame)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    TimeStampedStream(100);
    RunToCompletion(100);

    const Measurement measured = Measured(*analyser);
    EXPECT_EQ(measured.packets, 100);
    EXPECT_EQ(measured.invalid, 0);
    // With no jitter each frame takes the same 5000 ns, so minimum, average and maximum coincide
    // exactly and no tolerance is needed.
    EXPECT_EQ(measured.minimumNs, kBasicLatencyNs);
    EXPECT_EQ(measured.averageNs, kBasicLatencyNs);
    EXPECT_EQ(measured.maximumNs, kBasicLatencyNs);
    EXPECT_EQ(measured.jitterNs, 0);
}

TEST_F(LatencyBasicJitterTest, JitterSpreadsTheLatencyWithinTheLinksBounds)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    TimeStampedStream(1000);
    RunToCompletion(1000);

    const Measurement measured = Measured(*analyser);
    EXPECT_EQ(measured.packets, 1000);
    EXPECT_EQ(measured.invalid, 0);
    // Spread evenly around the latency, which is the mean.
    EXPECT_GE(measured.minimumNs, kBasicLatencyNs - kBasicJitterNs / 2);
    EXPECT_LE(measured.maximumNs, kBasicLatencyNs + kBasicJitterNs / 2);
    // The tolerance is 2000 / 20 = 100 ns, so the mean of the 1000 frames has to land between 4900
    // and 5100 ns.
    EXPECT_NEAR(measured.averageNs, kBasicLatencyNs, kBasicJitterNs / 20);
    // The strict comparisons show that the jitter took effect. A link that delayed every frame by
    // 5000 ns would satisfy all the bounds above.
    EXPECT_LT(measured.minimumNs, measured.averageNs);
    EXPECT_LT(measured.averageNs, measured.maximumNs);
    EXPECT_GT(measured.jitterNs, 0);
}

TEST_F(LatencyBasicTest, FramesWithoutATimeStampCountAsInvalid)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    // A plain stream carries no time stamp. Its frames still count as packets, so the invalid
    // count is a part of the packet count and not an addition to it.
    AddStream(10, TimeStampedTraffic::kGapNs);
    RunToCompletion(10);

    const Measurement measured = Measured(*analyser);
    EXPECT_EQ(measured.packets, 10);
    EXPECT_EQ(measured.invalid, 10);
}

TEST_F(LatencyBasicTest, TakesOverTheTagSettingsOfATransmitTag)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    Stream* stream = TimeStampedStream(20);
    FrameTagTx* tag = stream->FrameGet().at(0)->FrameTagTimeGet();
    // Moves the time stamp in the transmitted frames away from where the analyser looks by
    // default, so it can only be found once the position has been copied over.
    tag->PositionSet(30);

    // Cleared only after the stream and its tag are set up, so that the journal holds just what
    // FrameTagSet causes.
    sim.clearJournal();
    analyser->FrameTagSet(*tag);
    const Journal sent = journal();
    EXPECT_EQ(std::get<1>(sent.last<Basic::Tags::SetTagPosition>()), 30);
    EXPECT_EQ(std::get<1>(sent.last<Basic::Tags::SetTagMetrics>()), (packet::TagMetrics{8, 1}));
    EXPECT_EQ(analyser->GetTagPosition(), 30u);

    RunToCompletion(20);
    const Measurement measured = Measured(*analyser);
    EXPECT_EQ(measured.invalid, 0);
    // No invalid frames would also be reported if none had arrived; the maximum shows that time
    // stamps were really read, and at the right offset.
    EXPECT_EQ(measured.maximumNs, kBasicLatencyNs);
}

TEST_F(LatencyBasicTest, WithoutTheTransmitTagsPositionTheTimeStampIsNotFound)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    // The same move as in the test before, but without FrameTagSet: the analyser keeps looking at
    // its default position and all 20 frames become invalid.
    TimeStampedStream(20)->FrameGet().at(0)->FrameTagTimeGet()->PositionSet(30);
    RunToCompletion(20);

    EXPECT_EQ(Measured(*analyser).invalid, 20);
}

TEST_F(LatencyBasicTest, ASequenceNumberTagIsRefusedBeforeAnythingIsSent)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    FrameTagTx* sequence = TimeStampedStream(1)->FrameGet().at(0)->FrameTagSequenceGet();
    // Creating the stream sends requests of its own, which would hide whether the refused call
    // sent any.
    sim.clearJournal();

    EXPECT_THROW(analyser->FrameTagSet(*sequence), PrivateExceptions::InvalidArgumentException);
    EXPECT_TRUE(journal().names().empty());
}

TEST_F(LatencyBasicTest, ARefusedClearHasAlreadyForgottenWhatTheSnapshotHeld)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    LatencyBasicResultSnapshot* snapshot = analyser->ResultGet();
    // An assertion and not an expectation, because the final check for zero proves nothing unless
    // the snapshot held a timestamp to begin with.
    ASSERT_NE(snapshot->RefreshTimestampGet(), 0);
    sim.addFault(sim::Fault::Throw(WireName<Basic::ClearCounters>(), {"TechnicalError"}, "refused"));

    EXPECT_THROW(analyser->ResultClear(), Korbalux::RPC::Exception);
    // The snapshot is emptied although the server refused, so after a failed clear the client
    // holds no result while the server's counters were not cleared.
    EXPECT_EQ(snapshot->RefreshTimestampGet(), 0);
}

TEST_F(LatencyBasicTest, ClearingForgetsWhatWasMeasured)
{
    LatencyBasic* analyser = receiver->RxLatencyBasicAdd();
    TimeStampedStream(10);
    RunToCompletion(10);
    // Makes sure there is something to forget, or the zero below would hold without any clearing.
    ASSERT_EQ(Measured(*analyser).packets, 10);

    analyser->ResultClear();
    EXPECT_EQ(Measured(*analyser).packets, 0);
}

TEST_F(LatencyBasicTest, OnlyFramesThatPassTheFilterAreMeasured)
{
    // Two analysers on one port see the same frames, and each counts by its own filter. The stream
    // is IPv4 (EtherType 0x0800), so all 30 frames pass the first and none pass the IPv6 one
    // (0x86dd).
    LatencyBasic* ipv4 = receiver->RxLatencyBasicAdd();
    LatencyBasic* ipv6 = receiver->RxLatencyBasicAdd();
    ipv4->FilterSet("ether proto 0x0800");
    ipv6->FilterSet("ether proto 0x86dd");
    TimeStampedStream(30);
    RunToCompletion(30);

    EXPECT_EQ(Measured(*ipv4).packets, 30);
    EXPECT_EQ(Measured(*ipv6).packets, 0);
}

} // namespace
} // namespace API::Testing
