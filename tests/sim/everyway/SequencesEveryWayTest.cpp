// Sequence-numbered streams whose frames come late or not at all, run every
// way (EveryWay.h), an out-of-sequence analyser's history on the receiver:
// a stream started again after a full queue dropped most of its frames,
// jitter wider than the gap between frames, and normally distributed gaps.
// Besides agreeing every way, each row's figures are a true network's: no
// negative interval, and what a stream sent is what its analyser accounts for.

#include <gtest/gtest.h>

#include <string>

#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way::sequences {
namespace {

const std::string kSequenceReceiverMac = "00:00:5e:00:53:d2";
const std::string kSequenceSenderMac = "00:00:5e:00:53:d1";

// The receiver on a 1 Gbit/s interface, its counters' history in intervals of
// `intervalNs`.
RemoteId SequenceReceiver(Scene& scene, long long intervalNs)
{
    const RemoteId receiver = scene.host(1, kSequenceReceiverMac, "10.0.0.2");
    scene.call(WireName<Wire::Port::Results::SetIntervalDuration>(), receiver, intervalNs);
    return receiver;
}

// An out-of-sequence analyser of the sender's frames, its history in intervals
// of `intervalNs`.
RemoteId SequenceAnalyser(Scene& scene, const RemoteId& receiver, long long intervalNs)
{
    const RemoteId analyser = scene.call<RemoteId>(WireName<Wire::OutOfSequence::Create>(), receiver);
    scene.call(WireName<Wire::OutOfSequence::SetFilter>(), analyser, "ether src " + kSequenceSenderMac);
    // The sequence number sits before the time stamp, 12 bytes from the end.
    scene.call(WireName<Wire::OutOfSequence::Tags::SetTagPosition>(), analyser, 12);
    scene.call(WireName<Wire::OutOfSequence::Results::SetIntervalDuration>(), analyser, intervalNs);
    scene.history(Ask<Wire::OutOfSequence::Results::GetHistory>(analyser));
    scene.read(Ask<Wire::OutOfSequence::Results::GetCounters>(analyser));
    return analyser;
}

// A 10 Gbit/s sender at line rate into the 1 Gbit/s port, whose queue drops
// most of its frames, stopped at 6 ms, started again at 12 ms and stopped
// again at 18 ms.
void RestartedAfterQueueDrops(Scene& scene)
{
    const RemoteId receiver = SequenceReceiver(scene, 2 * kMs);
    const RemoteId analyser = SequenceAnalyser(scene, receiver, 2 * kMs);
    const RemoteId sender = scene.host(2, kSequenceSenderMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kSequenceReceiverMac, -1, 68, 60);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(6 * kMs, {Ask<Wire::Stream::Stop>(stream)});
    scene.at(12 * kMs, {Ask<Wire::Stream::Start>(stream)});
    scene.at(18 * kMs, {Ask<Wire::Stream::Stop>(stream)});
    // The first run's frames leave every 68 ns in [0, 6 ms).
    scene.sequenceBalanced(stream, analyser, (6 * kMs - 1) / 68 + 1);
}

// 3,000 frames 10 us apart over a link of 20 us +- 15 us: frames overtake
// each other and none is lost.
void JitterWiderThanTheFrameGap(Scene& scene)
{
    const RemoteId receiver = SequenceReceiver(scene, 5 * kMs);
    const RemoteId analyser = SequenceAnalyser(scene, receiver, 5 * kMs);
    const RemoteId sender = scene.host(0, kSequenceSenderMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kSequenceReceiverMac, 3'000, 10 * kUs, 60);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.sequenceBalanced(stream, analyser);
}

// 3,000 frames whose gaps are normally distributed about 10 us (a deviation
// of 3 us) over a link that jitters by 4 us.
void NormallyDistributedGaps(Scene& scene)
{
    const RemoteId receiver = SequenceReceiver(scene, 5 * kMs);
    const RemoteId analyser = SequenceAnalyser(scene, receiver, 5 * kMs);
    const RemoteId sender = scene.host(0, kSequenceSenderMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kSequenceReceiverMac, 3'000, 10 * kUs, 60);
    scene.call(WireName<Wire::Stream::SetNormalDistributionModifier>(), stream, 3'000LL * 3'000LL);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.sequenceBalanced(stream, analyser);
}

const Row kSequenceRows[] = {
    {"RestartedAfterQueueDrops", 25 * kMs, Link(2 * kUs), RestartedAfterQueueDrops},
    {"JitterWiderThanTheFrameGap", 40 * kMs, Link(20 * kUs, 15 * kUs), JitterWiderThanTheFrameGap},
    {"NormallyDistributedGaps", 40 * kMs, Link(5 * kUs, 4 * kUs), NormallyDistributedGaps},
};

class RunEveryWaySequencesTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWaySequencesTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWaySequencesTest, ::testing::ValuesIn(kSequenceRows), RowName);

} // namespace
} // namespace sim::every_way::sequences
