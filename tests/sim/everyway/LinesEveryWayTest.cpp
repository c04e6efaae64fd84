// Lines that carry no more than their speed, run every way (EveryWay.h):
// streams sharing one interface, frames converging on a port's line or
// coming from a faster one, and a port's history across a stream stopped,
// started again or removed while its frames are on their way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

const std::string kReceiverMac = "00:00:5e:00:53:b2";
const std::string kSlowMac = "00:00:5e:00:53:a1";
const std::string kFastMac = "00:00:5e:00:53:a2";
// A 60-byte frame back to back: 672 ns at 1 Gbit/s, 67.2 at 10 (the default
// set's interfaces 0 and 1 are the trunk's at 1 Gbit/s, 2 and 3 at 10).
constexpr long long kSlowLineRateNs = 672;
constexpr long long kFastLineRateNs = 68;

// The receiving port on interface 1, its counters' history in intervals of
// `intervalNs`, read between the moves and at the end.
RemoteId Receiver(Scene& scene, long long intervalNs)
{
    const RemoteId receiver = scene.host(1, kReceiverMac, "10.0.0.2");
    scene.call(WireName<Wire::Port::Results::SetIntervalDuration>(), receiver, intervalNs);
    scene.read(Ask<Wire::Port::Results::GetHistory>(receiver));
    return receiver;
}

void Status(Scene& scene, const RemoteId& stream) { scene.read(Ask<Wire::Stream::GetRuntimeStatus>(stream)); }

// Latency and sequence analysers of the receiver, each for one sender's frames.
void Analyse(Scene& scene, const RemoteId& receiver, const std::string& senderMac)
{
    const RemoteId latency = scene.call<RemoteId>(WireName<Wire::Latency::Basic::Create>(), receiver);
    scene.call(WireName<Wire::Latency::Basic::SetFilter>(), latency, "ether src " + senderMac);
    scene.read(Ask<Wire::Latency::Basic::Results::GetCounters>(latency));
    scene.readAtEnd(Ask<Wire::Latency::Basic::Results::GetHistory>(latency));
    const RemoteId sequence = scene.call<RemoteId>(WireName<Wire::OutOfSequence::Create>(), receiver);
    scene.call(WireName<Wire::OutOfSequence::SetFilter>(), sequence, "ether src " + senderMac);
    // The sequence number sits before the time stamp, 12 bytes from the end.
    scene.call(WireName<Wire::OutOfSequence::Tags::SetTagPosition>(), sequence, 12);
    // Intervals short enough that a frame held back can arrive in a later one
    // than the frame that overtook it.
    scene.call(WireName<Wire::OutOfSequence::Results::SetIntervalDuration>(), sequence, kMs);
    scene.read(Ask<Wire::OutOfSequence::Results::GetCounters>(sequence));
    scene.history(Ask<Wire::OutOfSequence::Results::GetHistory>(sequence));
}

// Two line-rate streams of one port: the second start is refused.
void TwoLineRateStreamsOfOnePort(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, kMs);
    const RemoteId sender = scene.host(0, kSlowMac, "10.0.0.1");
    Watch(scene, receiver, 40'000);
    const RemoteId first = TaggedStream(scene, sender, kReceiverMac, 20'000, kSlowLineRateNs, 60);
    const RemoteId second = TaggedStream(scene, sender, kReceiverMac, 20'000, kSlowLineRateNs, 60);
    Status(scene, first);
    Status(scene, second);
    scene.at(0, {Ask<Wire::Stream::Start>(first), Ask<Wire::Stream::Start>(second)});
}

// Two ports of one interface, each at line rate, started by one port start
// after the other: the later port's stream is refused.
void TwoPortsOfOneInterfaceAtLineRate(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, kMs);
    const RemoteId one = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId two = scene.host(0, kFastMac, "10.0.0.3");
    Watch(scene, receiver, 40'000);
    Status(scene, TaggedStream(scene, one, kReceiverMac, 20'000, kSlowLineRateNs, 60));
    Status(scene, TaggedStream(scene, two, kReceiverMac, 20'000, kSlowLineRateNs, 60));
    scene.at(0, {Ask<Wire::Port::Start>(two), Ask<Wire::Port::Start>(one)});
}

// A 10 Gbit/s and a 1 Gbit/s sender at line rate into one 1 Gbit/s port:
// frames wait, and most of the fast sender's are dropped.
void TenAndOneGigabitIntoOne(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, kMs);
    const RemoteId slow = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId fast = scene.host(2, kFastMac, "10.0.0.3");
    Watch(scene, receiver, 40'000);
    Analyse(scene, receiver, kSlowMac);
    Analyse(scene, receiver, kFastMac);
    const RemoteId slowStream = TaggedStream(scene, slow, kReceiverMac, 20'000, kSlowLineRateNs, 60);
    const RemoteId fastStream = TaggedStream(scene, fast, kReceiverMac, 20'000, kFastLineRateNs, 60);
    scene.at(0, {Ask<Wire::Stream::Start>(fastStream), Ask<Wire::Stream::Start>(slowStream)});
}

// Two senders converge on a port over a link that jitters, loses and
// reorders, one of them restarted midway and the port's counters reset.
void ConvergingOverAnImpairedLink(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, 2 * kMs);
    const RemoteId slow = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId fast = scene.host(2, kFastMac, "10.0.0.3");
    Watch(scene, receiver, 60'000);
    Analyse(scene, receiver, kFastMac);
    const RemoteId slowStream = TaggedStream(scene, slow, kReceiverMac, 25'000, 1'000, 60);
    const RemoteId fastStream = TaggedStream(scene, fast, kReceiverMac, -1, 800, 200);
    scene.at(0, {Ask<Wire::Stream::Start>(slowStream), Ask<Wire::Stream::Start>(fastStream)});
    scene.at(9 * kMs, {Ask<Wire::Stream::Stop>(fastStream), Ask<Wire::Stream::Start>(fastStream),
                       Ask<Wire::Port::ResetCounters>(receiver)});
    scene.at(20 * kMs, {Ask<Wire::Stream::Stop>(fastStream)});
}

// One frame every 10 us, stopped while frames are on their way over a link
// of 5 ms, and started again.
void StoppedAndStartedAgain(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, 10 * kMs);
    const RemoteId sender = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kReceiverMac, -1, 10 * kUs, 60);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(30 * kMs, {Ask<Wire::Stream::Stop>(stream)});
    scene.at(60 * kMs, {Ask<Wire::Stream::Start>(stream)});
}

// 3,000 frames, 10 us apart, over a link of 20 ms; the stream removed
// while the last of them are on their way, and another started.
void RemovedWhileItsFramesAreOnTheirWay(Scene& scene)
{
    const RemoteId receiver = Receiver(scene, 10 * kMs);
    const RemoteId sender = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kReceiverMac, 3'000, 10 * kUs, 60);
    const RemoteId next = TaggedStream(scene, sender, kReceiverMac, 1'000, 20 * kUs, 100);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(40 * kMs, {Ask<Wire::Stream::Destroy>(stream), Ask<Wire::Stream::Start>(next)});
}

// One frame every 10 us, the first 10 us after the start (so that none
// arrives at a boundary), stopped at 300 ms and started again at 600 ms; the
// port's 100 ms history read between the moves (at 150 ms among them) and at
// the end.
void StoppedAtThreeHundredStartedAtSixHundred(Scene& scene)
{
    Receiver(scene, 100 * kMs);
    const RemoteId sender = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kReceiverMac, -1, 10 * kUs, 60);
    scene.call(WireName<Wire::Stream::SetInitialTimeToWait>(), stream, 10 * kUs);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(300 * kMs, {Ask<Wire::Stream::Stop>(stream)});
    scene.at(600 * kMs, {Ask<Wire::Stream::Start>(stream)});
}

// 30,000 frames 10 us apart, the first 10 us after the start, the stream
// removed at 400 ms after it finished.
void FinishedStreamRemovedAtFourHundred(Scene& scene)
{
    Receiver(scene, 100 * kMs);
    const RemoteId sender = scene.host(0, kSlowMac, "10.0.0.1");
    const RemoteId stream = TaggedStream(scene, sender, kReceiverMac, 30'000, 10 * kUs, 60);
    scene.call(WireName<Wire::Stream::SetInitialTimeToWait>(), stream, 10 * kUs);
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(400 * kMs, {Ask<Wire::Stream::Destroy>(stream)});
}

const Row kLineRows[] = {
    {"TwoLineRateStreamsOfOnePort", 20 * kMs, Link(2 * kUs), TwoLineRateStreamsOfOnePort},
    {"TwoPortsOfOneInterfaceAtLineRate", 20 * kMs, Link(2 * kUs), TwoPortsOfOneInterfaceAtLineRate},
    {"TenAndOneGigabitIntoOne", 20 * kMs, Link(2 * kUs), TenAndOneGigabitIntoOne},
    {"ConvergingOverAnImpairedLink", 30 * kMs, Link(5 * kUs, 3 * kUs, 20'000, 10'000), ConvergingOverAnImpairedLink},
    {"StoppedAndStartedAgain", 100 * kMs, Link(5 * kMs), StoppedAndStartedAgain},
    {"RemovedWhileItsFramesAreOnTheirWay", 100 * kMs, Link(20 * kMs), RemovedWhileItsFramesAreOnTheirWay},
    {"StoppedAtThreeHundredStartedAtSixHundred", 1'000 * kMs, Link(0), StoppedAtThreeHundredStartedAtSixHundred},
    {"FinishedStreamRemovedAtFourHundred", 1'000 * kMs, Link(0), FinishedStreamRemovedAtFourHundred},
};

class RunEveryWayLinesTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayLinesTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayLinesTest, ::testing::ValuesIn(kLineRows), RowName);

} // namespace
} // namespace sim::every_way
