// Histories run every way (EveryWay.h), read between the moves and at the
// end: streams stopped and started again, removed and cleared, with the
// port's, the stream's, the frame's and the receive analysers' histories;
// commands at exactly an interval boundary; a filter and a latency range
// changed mid-run; single requests fired by their schedules and a request
// replaced by the client's next, with their sessions' histories made before.
// Every boundary holds what its own moment counted, whoever read when.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "communication/commands/Frame.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/TCPSessionInfo.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

// The histories below sample every 100 ms.
constexpr long long kSampledNs = 100 * kMs;

const std::string kReceiverMac = "00:00:5e:00:53:b2";

// A sampled history of object `id` in results area `Results`: its interval
// set to kSampledNs, read at once and between the moves.
template <typename Results>
void Sampled(Scene& scene, const RemoteId& id)
{
    scene.call(WireName<typename Results::SetIntervalDuration>(), id, kSampledNs);
    scene.read(Ask<typename Results::GetCounters>(id));
    scene.history(Ask<typename Results::GetHistory>(id));
}

// A stream of `count` frames `gapNs` apart to the receiver, carrying a time
// stamp, with its frame's and its own histories; not started.
std::pair<RemoteId, RemoteId> SampledStream(Scene& scene, const RemoteId& port, long long count, long long gapNs)
{
    const RemoteId stream = scene.call<RemoteId>(WireName<Wire::Stream::Create>(), port);
    scene.call(WireName<Wire::Stream::SetNumberOfFrames>(), stream, count);
    scene.call(WireName<Wire::Stream::SetInterFrameGap>(), stream, gapNs);
    const RemoteId frame = scene.call<RemoteId>(WireName<Wire::Frame::Create>(), stream);
    scene.call(WireName<Wire::Frame::SetBytes>(), frame, FrameTo(kReceiverMac, 128));
    scene.call(WireName<Wire::Frame::EnableTag>(), frame, 0, 1);
    Sampled<Wire::Stream::Results>(scene, stream);
    Sampled<Wire::Frame::Results>(scene, frame);
    return {stream, frame};
}

// The receive analysers of a port, each with its history.
struct Analysers {
    RemoteId trigger;
    RemoteId sequence;
    RemoteId latency;
    RemoteId tracker;
};

Analysers SampledAnalysers(Scene& scene, const RemoteId& port)
{
    Analysers made;
    made.trigger = scene.call<RemoteId>(WireName<Wire::Trigger::CreateBasic>(), port);
    made.sequence = scene.call<RemoteId>(WireName<Wire::OutOfSequence::Create>(), port);
    made.latency = scene.call<RemoteId>(WireName<Wire::Latency::Basic::Create>(), port);
    made.tracker = scene.call<RemoteId>(WireName<Wire::Latency::Tracker::Create>(), port);
    scene.call(WireName<Wire::Latency::Tracker::SetRange>(), made.tracker, 0LL, 50 * kUs);
    Sampled<Wire::Trigger::Results>(scene, made.trigger);
    Sampled<Wire::OutOfSequence::Results>(scene, made.sequence);
    Sampled<Wire::Latency::Basic::Results>(scene, made.latency);
    Sampled<Wire::Latency::Tracker::Results>(scene, made.tracker);
    return made;
}

// A receiver with its analysers and a sender, both ports' histories sampled
// every kSampledNs.
struct Hosts {
    RemoteId receiver;
    RemoteId sender;
    Analysers analysers;
};

Hosts SampledHosts(Scene& scene)
{
    Hosts hosts;
    hosts.receiver = scene.host(0, kReceiverMac, "10.0.0.2");
    hosts.sender = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    // The interface's interval, for both ports.
    scene.call(WireName<Wire::Port::Results::SetIntervalDuration>(), hosts.receiver, kSampledNs);
    hosts.analysers = SampledAnalysers(scene, hosts.receiver);
    return hosts;
}

// One frame a millisecond, stopped between two boundaries and started again
// between two others: the new run's counters start from zero.
void AStreamStoppedAndStartedAgain(Scene& scene)
{
    const Hosts hosts = SampledHosts(scene);
    const RemoteId stream = SampledStream(scene, hosts.sender, 100'000, kMs).first;
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(430 * kMs, {Ask<Wire::Stream::Stop>(stream)});
    scene.at(870 * kMs, {Ask<Wire::Stream::Start>(stream)});
}

// A stream removed after it finished and another removed while it sends: the
// port and its analysers keep what they took in.
void StreamsRemoved(Scene& scene)
{
    const Hosts hosts = SampledHosts(scene);
    const RemoteId finished = SampledStream(scene, hosts.sender, 300, kMs).first;
    const RemoteId sending = SampledStream(scene, hosts.sender, 100'000, 700 * kUs).first;
    scene.at(0, {Ask<Wire::Stream::Start>(finished), Ask<Wire::Stream::Start>(sending)});
    scene.at(400 * kMs, {Ask<Wire::Stream::Destroy>(finished)});
    scene.at(650 * kMs, {Ask<Wire::Stream::Destroy>(sending)});
}

// Every counter cleared mid-interval, the stream's again later.
void CountersClearedMidRun(Scene& scene)
{
    const Hosts hosts = SampledHosts(scene);
    const auto [stream, frame] = SampledStream(scene, hosts.sender, 100'000, kMs);
    const Analysers& analysers = hosts.analysers;
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(450 * kMs,
             {Ask<Wire::Stream::ClearCounters>(stream), Ask<Wire::Frame::ClearCounters>(frame),
              Ask<Wire::Port::ResetCounters>(hosts.receiver), Ask<Wire::Trigger::ClearCounters>(analysers.trigger),
              Ask<Wire::OutOfSequence::ClearCounters>(analysers.sequence),
              Ask<Wire::Latency::Basic::ClearCounters>(analysers.latency),
              Ask<Wire::Latency::Tracker::Reset>(analysers.tracker)});
    scene.at(720 * kMs, {Ask<Wire::Stream::ClearCounters>(stream)});
}

// A stream started at exactly a boundary (its first frame leaves then), and a
// latency range changed a microsecond after one, no frame arriving between.
void StreamCommandsAtExactlyABoundary(Scene& scene)
{
    const Hosts hosts = SampledHosts(scene);
    const RemoteId stream = SampledStream(scene, hosts.sender, 100'000, 10 * kUs).first;
    scene.at(kSampledNs, {Ask<Wire::Stream::Start>(stream)});
    scene.at(3 * kSampledNs + kUs, {Ask<Wire::Latency::Tracker::SetRange>(hosts.analysers.tracker, 0LL, 20 * kUs)});
    scene.at(5 * kSampledNs, {Ask<Wire::Stream::Stop>(stream)});
}

// A multi-session flow stopped at exactly a boundary of its histories and
// another started at exactly one, both to one server.
void FlowsStoppedAndStartedAtExactlyABoundary(Scene& scene)
{
    using namespace Wire::HTTP::MultiClient;
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    const RemoteId stopped = Flow(scene, clients, "10.0.0.2", {.sessionSize = 200'000, .slots = 4});
    const RemoteId started = scene.call<RemoteId>(WireName<Create>(), clients);
    scene.call(WireName<SetRemoteAddress>(), started, std::string("10.0.0.2"));
    scene.call(WireName<SetRemotePort>(), started, 80);
    scene.call(WireName<SetSessionSize>(), started, 30'000LL);
    scene.call(WireName<SetMaximumConcurrentRequests>(), started, 15);
    scene.call(WireName<SetMaximumConcurrentConnectionAttempts>(), started, 15);
    scene.read(Ask<Results::GetCumulativeSnapshot>(started));
    scene.history(Ask<Results::GetHistory>(started));
    scene.at(kSecond, {Ask<Stop>(stopped), Ask<Start>(started)});
}

// A trigger's filter changed and its counters cleared (as its client does)
// mid-interval; a tracker's range changed mid-interval too.
void AFilterAndALatencyRangeChangedMidRun(Scene& scene)
{
    const Hosts hosts = SampledHosts(scene);
    const RemoteId stream = SampledStream(scene, hosts.sender, 100'000, 100 * kUs).first;
    const Analysers& analysers = hosts.analysers;
    scene.at(0, {Ask<Wire::Stream::Start>(stream)});
    scene.at(250 * kMs, {Ask<Wire::Trigger::SetFilter>(analysers.trigger, std::string("ether[12:2] = 0x0800")),
                         Ask<Wire::Trigger::ClearCounters>(analysers.trigger)});
    scene.at(550 * kMs, {Ask<Wire::Latency::Tracker::SetRange>(analysers.tracker, 0LL, 10 * kUs)});
}

// A session's HTTP and TCP histories, sampled every kSampledNs from before
// its client's first request.
void SessionHistories(Scene& scene, const RemoteId& client)
{
    namespace HttpInfo = Wire::HTTP::SessionInfo;
    namespace TcpInfo = Wire::TCP::SessionInfo;
    const RemoteId http = scene.call<RemoteId>(WireName<HttpInfo::CreateClientInfo>(), client);
    Sampled<HttpInfo::Results>(scene, http);
    const RemoteId tcp = scene.call<RemoteId>(WireName<TcpInfo::Create>(), http);
    Sampled<TcpInfo::Results>(scene, tcp);
}

// Single requests whose page-request schedules fire between two boundaries
// and at exactly one, their sessions' histories made at the start.
void SingleRequestsFiredBySchedules(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    for (const long long waitNs : {250 * kMs, 6 * kSampledNs}) {
        SessionHistories(scene, ScheduledClient(scene, clients, "10.0.0.2", {.size = 20'000'000}, waitNs));
    }
}

// A large GET, then the client's next request in its place: the first
// request's intervals are listed whole, the second's after them.
void ALargeGetReplacedByTheClientsNextRequest(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    const RemoteId client = SingleClient(scene, clients, "10.0.0.2", {.size = 50'000'000});
    SessionHistories(scene, client);
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(client)});
    scene.at(750 * kMs, {Ask<Wire::HTTP::Client::SetRequestSize>(client, 3'000'000LL),
                         Ask<Wire::HTTP::Client::StartRequest>(client)});
}

const Row kHistoryRows[] = {
    {"AStreamStoppedAndStartedAgain", 1500 * kMs, Link(5 * kUs), AStreamStoppedAndStartedAgain},
    {"StreamsRemoved", kSecond, Link(5 * kUs), StreamsRemoved},
    {"CountersClearedMidRun", kSecond, Link(5 * kUs), CountersClearedMidRun},
    {"StreamCommandsAtExactlyABoundary", 700 * kMs, Link(5 * kUs), StreamCommandsAtExactlyABoundary},
    {"FlowsStoppedAndStartedAtExactlyABoundary", 2500 * kMs, Link(kMs), FlowsStoppedAndStartedAtExactlyABoundary},
    {"AFilterAndALatencyRangeChangedMidRun", kSecond, Link(5 * kUs), AFilterAndALatencyRangeChangedMidRun},
    {"SingleRequestsFiredBySchedules", kSecond, Link(100 * kUs), SingleRequestsFiredBySchedules},
    {"ALargeGetReplacedByTheClientsNextRequest", 1500 * kMs, Link(100 * kUs), ALargeGetReplacedByTheClientsNextRequest},
};

class RunEveryWayHistoriesTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayHistoriesTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayHistoriesTest, ::testing::ValuesIn(kHistoryRows), RowName);

} // namespace
} // namespace sim::every_way
