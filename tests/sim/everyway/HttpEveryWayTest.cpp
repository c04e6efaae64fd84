// HTTP single requests and multi-session flows, run every way (EveryWay.h):
// lines shared, flows cut and removed, schedules firing, ports taken at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/Telnet.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

void SixFlowsLimitedByConnections(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    for (int flow = 0; flow < 6; ++flow) {
        Flow(scene, clients, "10.0.0.2",
             {.sessionSize = 20'000 + 5'000LL * flow, .slots = 3 + 2 * flow, .connectionLimit = 100 * (flow + 1)});
    }
}

void SinglesBesideTwoFlows(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 300'000, .slots = 4, .connectionLimit = 40});
    Flow(scene, clients, "10.0.0.2", {.sessionDurationNs = 30 * kMs, .slots = 2, .totalDurationNs = 900 * kMs});
    for (int request = 0; request < 10; ++request) {
        const RequestShape shape{.method = request % 3 == 2 ? "PUT" : "GET", .size = 2'000'000 + 700'000LL * request};
        if (request % 2 == 0) {
            ScheduledClient(scene, clients, "10.0.0.2", shape, 37 * kMs * request);
        } else {
            const RemoteId client = SingleClient(scene, clients, "10.0.0.2", shape);
            scene.at(53 * kMs * request, {Ask<Wire::HTTP::Client::StartRequest>(client)});
        }
    }
}

void LossyLimitedFlows(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2",
         {.method = "PUT", .sessionSize = 30'000, .slots = 5, .totalSize = 2'000'000, .initialWaitNs = 3 * kMs});
    Flow(scene, clients, "10.0.0.2",
         {.sessionDurationNs = 50 * kMs, .sessionRateLimit = 3'000'000, .slots = 3, .totalDurationNs = kSecond});
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 2, .totalSize = 50'000});
    const RemoteId limited = SingleClient(scene, clients, "10.0.0.2", {.size = 3'000'000, .rateLimit = 2'000'000});
    const RemoteId timed = SingleClient(scene, clients, "10.0.0.2", {.durationNs = 400 * kMs});
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(limited)});
    scene.at(211 * kMs, {Ask<Wire::HTTP::Client::StartRequest>(timed)});
}

// Flows ended by their total size, each way, on a clean link: both ends count
// what the cut left, once nothing is on its way.
void FlowsCutByTheirTotalSize(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    for (const char* method : {"GET", "PUT"}) {
        scene.balanced(Flow(scene, clients, "10.0.0.2",
                            {.method = method, .sessionSize = 14'600, .slots = 2, .totalSize = 50'000}));
    }
    scene.balanced(Flow(scene, clients, "10.0.0.2", {.sessionSize = 5'000, .slots = 7, .totalSize = 333'333}));
}

// Flows and requests removed while the others run: what each gone one's server
// still sends until it learns of the end keeps its share, no longer.
void FlowsAndRequestsRemovedMidway(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 1'000'000, .slots = 3});
    std::vector<Request> removals;
    for (int flow = 0; flow < 4; ++flow) {
        const RemoteId gone = scene.call<RemoteId>(WireName<Wire::HTTP::MultiClient::Create>(), clients);
        scene.call(WireName<Wire::HTTP::MultiClient::SetRemoteAddress>(), gone, std::string("10.0.0.2"));
        scene.call(WireName<Wire::HTTP::MultiClient::SetRemotePort>(), gone, 80);
        scene.call(WireName<Wire::HTTP::MultiClient::SetSessionSize>(), gone, 400'000LL);
        scene.call(WireName<Wire::HTTP::MultiClient::Start>(), gone);
        removals.push_back(Ask<Wire::HTTP::MultiClient::Destroy>(gone));
    }
    for (int request = 0; request < 3; ++request) {
        const RemoteId gone = SingleClient(scene, clients, "10.0.0.2", {.size = 500'000'000});
        scene.call(WireName<Wire::HTTP::Client::StartRequest>(), gone);
        removals.push_back(Ask<Wire::HTTP::Client::Destroy>(gone));
    }
    const RemoteId kept = SingleClient(scene, clients, "10.0.0.2", {.size = 800'000'000});
    scene.at(0, {Ask<Wire::HTTP::Client::StartRequest>(kept)});
    scene.at(301 * kMs, removals);
}

// Lossy flows limited by their connections, ending about a second apart, one
// of them removed midway: the server's figures at every moment.
void LossyFlowsEndingOneAfterAnother(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    RemoteId removed;
    for (int flow = 0; flow < 12; ++flow) {
        const RemoteId id =
            Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 8, .connectionLimit = 400 + 350 * flow});
        if (flow == 5) {
            removed = id;
        }
    }
    scene.at(1'400 * kMs, {Ask<Wire::HTTP::MultiClient::Destroy>(removed)});
}

// Flows whose slots begin in waves, a round trip apart and then in growing
// groups, each wave sharing the line anew, with single requests coming and
// going among them and losses on every body.
void ManySlotsInWavesOverALossyLink(Scene& scene)
{
    const RemoteId servers = scene.host(1, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    MultiServer(scene, servers);
    SingleServer(scene, servers);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 20'000});
    Flow(scene, clients, "10.0.0.2",
         {.method = "PUT", .sessionSize = 100'000, .slots = 2'000, .connectionLimit = 30'000});
    Flow(scene, clients, "10.0.0.2", {.sessionDurationNs = 20 * kMs, .slots = 50, .totalDurationNs = 700 * kMs});
    for (int request = 0; request < 6; ++request) {
        ScheduledClient(scene, clients, "10.0.0.2", {.size = 5'000'000}, 61 * kMs * request);
    }
}

// Many single requests come and go while nothing HTTP is asked; then a client
// is removed and another command takes its local port at once, sent without
// waiting: the removal must have taken effect first.
void ARemovedClientsPortTakenAtOnce(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    SingleServer(scene, servers);
    for (int request = 0; request < 40; ++request) {
        ScheduledClient(scene, clients, "10.0.0.2", {.size = 100'000}, 11 * kMs * request);
    }
    const RemoteId removed = SingleClient(scene, clients, "10.0.0.2", {.size = 1'000});
    const auto port = scene.call<std::int32_t>(WireName<Wire::HTTP::Client::GetLocalPort>(), removed);
    const RemoteId telnet = scene.call<RemoteId>(WireName<Wire::Telnet::Client::Create>(), clients);
    scene.at(900 * kMs,
             {Ask<Wire::HTTP::Client::Destroy>(removed), Ask<Wire::Telnet::Client::SetLocalPort>(telnet, port),
              Ask<Wire::Telnet::Client::GetLocalPort>(telnet)});
}

const Row kHttpRows[] = {
    {"SixGetFlowsLimitedByConnectionsOnOneLine", 2 * kSecond, Link(0), SixFlowsLimitedByConnections},
    {"TenSingleRequestsBesideTwoFlows", 2 * kSecond, Link(200 * kUs), SinglesBesideTwoFlows},
    {"LossyFlowsLimitedBySizeAndDurationBesideALimitedRequest", 1500 * kMs, Link(kMs, 0, 20'000), LossyLimitedFlows},
    {"FlowsCutByTheirTotalSizeBalance", 2 * kSecond, Link(kMs), FlowsCutByTheirTotalSize},
    {"FlowsAndRequestsRemovedMidway", 2 * kSecond, Link(3 * kMs), FlowsAndRequestsRemovedMidway},
    {"LossyFlowsEndingOneAfterAnother", 4 * kSecond, Link(kMs, 0, 50'000), LossyFlowsEndingOneAfterAnother},
    {"ManySlotsInWavesOverALossyLink", kSecond, Link(20 * kUs, 0, 30'000), ManySlotsInWavesOverALossyLink},
    {"ARemovedClientsPortTakenAtOnce", kSecond, Link(100 * kUs), ARemovedClientsPortTakenAtOnce},
};

class RunEveryWayHttpTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayHttpTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayHttpTest, ::testing::ValuesIn(kHttpRows), RowName);

} // namespace
} // namespace sim::every_way
