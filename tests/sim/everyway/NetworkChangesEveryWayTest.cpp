// The network changing while HTTP runs, every way (EveryWay.h): page-request
// schedules firing out of their clients' order, a port's MDL and a server's
// address changed after a request fired, resolutions over an hour-long link,
// and the link's jitter widened and narrowed under flows and requests. Each
// request sees the network of its own moment, and each figure the link of
// the moments it measured, whenever anything is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/TCPSessionInfo.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

// A GET of `size` bytes to `to`:kSinglePort whose HTTP and TCP session
// histories are sampled every `intervalNs`, read with its round trips (and
// its latency, when it measures it); started by the caller.
RemoteId MeasuredRequest(Scene& scene, const RemoteId& port, const std::string& to, long long size,
                         long long intervalNs, bool latency = false)
{
    using namespace Wire::HTTP::Client;
    const RemoteId client = scene.call<RemoteId>(WireName<Create>(), port);
    scene.call(WireName<SetRemoteAddress>(), client, to);
    scene.call(WireName<SetRemotePort>(), client, kSinglePort);
    scene.call(WireName<SetRequestSize>(), client, size);
    scene.call(WireName<SetLatencyEnabled>(), client, latency);
    scene.call(WireName<History::SetHistoryInterval>(), client, intervalNs);
    scene.call(WireName<History::SetTcpHistoryInterval>(), client, intervalNs);
    const RemoteId http = scene.call<RemoteId>(WireName<Wire::HTTP::SessionInfo::CreateClientInfo>(), client);
    const RemoteId tcp = scene.call<RemoteId>(WireName<Wire::TCP::SessionInfo::Create>(), http);
    scene.read({"Sim.Http.Client", Arguments(client)});
    scene.read(Ask<GetRequestStatus>(client));
    scene.read(Ask<Wire::HTTP::SessionInfo::Results::GetCounters>(http));
    scene.read(Ask<Wire::TCP::SessionInfo::Results::GetCounters>(tcp));
    scene.history(Ask<Wire::HTTP::SessionInfo::Results::GetHistory>(http));
    scene.history(Ask<Wire::TCP::SessionInfo::Results::GetHistory>(tcp));
    return client;
}

// The same, started by a page-request schedule `waitNs` after the start.
RemoteId MeasuredScheduledRequest(Scene& scene, const RemoteId& port, const std::string& to, long long size,
                                  long long intervalNs, long long waitNs)
{
    const RemoteId client = MeasuredRequest(scene, port, to, size, intervalNs);
    const RemoteId schedule = scene.call<RemoteId>(WireName<Wire::HTTP::Client::CreatePageRequestSchedule>(), client);
    scene.call(WireName<Wire::HTTP::Client::SetRequestStartType>(), client, std::int32_t{2});
    scene.call(WireName<Wire::Schedule::SetInitialTimeToWait>(), schedule, waitNs);
    scene.call(WireName<Wire::Schedule::Start>(), schedule);
    return client;
}

// Six clients made in one order, their schedules firing in another: the one
// that fires first resolves the server's address, the others find its answer
// from then on.
void SchedulesFiringOutOfTheirClientsOrder(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    for (const long long waitMs : {300, 100, 250, 50, 400, 150}) {
        MeasuredScheduledRequest(scene, clients, "10.0.0.2", 2'000'000, 100 * kMs, waitMs * kMs);
    }
}

// A multi-session server is read as the row starts, so that the lines are
// shared at that moment and nothing more is due until a schedule fires.
void SharedAtTheStart(Scene& scene, const RemoteId& port) { MultiServer(scene, port); }

// A request fires at 200 ms; the client port's MDL drops to 600 at 500 ms,
// before another fires at 700 ms: only the second carries short segments.
void AnMdlLoweredAfterARequestFired(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SharedAtTheStart(scene, servers);
    SingleServer(scene, servers);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 200'000'000, 100 * kMs, 200 * kMs);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 200'000'000, 100 * kMs, 700 * kMs);
    scene.at(500 * kMs, {Ask<Wire::Port::SetMDL>(clients, std::int32_t{600})});
}

// A request fires at 200 ms; the server moves to another address at 500 ms,
// before another to its old address fires at 700 ms: that one finds nobody.
void AServerReaddressedAfterARequestFired(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SharedAtTheStart(scene, servers);
    SingleServer(scene, servers);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 200'000'000, 100 * kMs, 200 * kMs);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 200'000'000, 100 * kMs, 700 * kMs);
    scene.at(500 * kMs, {Ask<Wire::IPv4::SetIP>(scene.ipv4(servers), std::string("10.0.0.3"))});
}

// Over an hour each way: the client made first fires at 30 min, the other at
// 1 s, whose resolution's answer comes 2 h later; the first and a request
// started directly at 1 h wait for it rather than take it early.
void ResolutionsOverAnHourLongLink(Scene& scene)
{
    constexpr long long kMinute = 60 * kSecond;
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 5'000'000, 10 * kMinute, 30 * kMinute);
    MeasuredScheduledRequest(scene, clients, "10.0.0.2", 5'000'000, 10 * kMinute, kSecond);
    const RemoteId direct = MeasuredRequest(scene, clients, "10.0.0.2", 5'000'000, 10 * kMinute);
    scene.at(60 * kMinute, {Ask<Wire::HTTP::Client::StartRequest>(direct)});
}

// Flows and requests under a link whose jitter (and latency) widens at 1 s
// and narrows again at 1.7 s: their round trips and latencies spread by the
// jitter of the moments they were measured at.
void TheLinksJitterChangingUnderFlowsAndRequests(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionDurationNs = 300 * kMs, .slots = 2});
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 2'000'000, .slots = 3, .initialWaitNs = 1'200 * kMs});
    const RemoteId early = MeasuredRequest(scene, clients, "10.0.0.2", 300'000'000, 100 * kMs, true);
    const RemoteId late = MeasuredRequest(scene, clients, "10.0.0.2", 50'000'000, 100 * kMs, true);
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(early)});
    scene.at(kSecond, {{"Sim.Link.Set", Arguments(500 * kUs, kMs, 0, 0)}});
    scene.at(1'200 * kMs, {Ask<Wire::HTTP::Client::StartRequest>(late)});
    scene.at(1'700 * kMs, {{"Sim.Link.Set", Arguments(100 * kUs, 0LL, 0, 0)}});
}

const Row kNetworkRows[] = {
    {"SchedulesFiringOutOfTheirClientsOrder", kSecond, Link(kMs), SchedulesFiringOutOfTheirClientsOrder},
    {"AnMdlLoweredAfterARequestFired", kSecond, Link(kMs), AnMdlLoweredAfterARequestFired},
    {"AServerReaddressedAfterARequestFired", kSecond, Link(kMs), AServerReaddressedAfterARequestFired},
    {"ResolutionsOverAnHourLongLink", 3 * 3'600 * kSecond, Link(kMaxLinkDelayNs), ResolutionsOverAnHourLongLink},
    {"TheLinksJitterChangingUnderFlowsAndRequests", 2'500 * kMs, Link(100 * kUs, 100 * kUs),
     TheLinksJitterChangingUnderFlowsAndRequests},
};

class RunEveryWayNetworkTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayNetworkTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayNetworkTest, ::testing::ValuesIn(kNetworkRows), RowName);

} // namespace
} // namespace sim::every_way
