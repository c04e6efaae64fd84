// HTTP servers' own figures run every way (EveryWay.h): a single-request
// server's list of clients and its view of one, with clients reaching it out
// of the order they were made, one removed and one's port given another
// address; and a multi-session server whose flows end and are removed one
// after another while its totals and history are read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"

#include "tests/sim/everyway/EveryWay.h"

namespace sim::every_way {
namespace {

// Five clients made in the order A to E, started at 500, 100, 200, 50 and
// 300 ms; C removed at 600 ms and D's port given another address at 700 ms.
// Beside them a long download that reached the server as the row began,
// whose server's view is read throughout, removed at 600 ms too.
void ClientsReachingAServerOutOfTheirMakingOrder(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId server = SingleServer(scene, servers);
    scene.read({"HTTP.Server.GetClientIdentifiers", Arguments(server)});

    const RemoteId viewedPort = scene.host(0, "00:00:5e:00:53:a0", "10.0.0.10");
    const RemoteId viewed = SingleClient(scene, viewedPort, "10.0.0.2", {.size = 100'000'000});
    scene.call(WireName<Wire::HTTP::Client::StartRequest>(), viewed);
    const auto id = scene.call<std::string>(WireName<Wire::HTTP::Client::GetServerClientId>(), viewed);
    const RemoteId view =
        scene.call<RemoteId>(WireName<Wire::HTTP::SessionInfo::CreateServerInfoForClient>(), server, id);
    scene.read({"HTTP.SessionInfo.GetCumulativeSnapshot", Arguments(view)});
    scene.read(Ask<Wire::HTTP::SessionInfo::GetRequestStatus>(view));
    scene.history({"HTTP.SessionInfo.GetCombinedSnapshotHistory", Arguments(view)});
    std::vector<Request> removals{Ask<Wire::HTTP::Client::Destroy>(viewed)};

    const long long startsMs[] = {500, 100, 200, 50, 300};
    for (int client = 0; client < 5; ++client) {
        const std::string address = "10.0.0." + std::to_string(11 + client);
        const RemoteId port = scene.host(0, "00:00:5e:00:53:a" + std::to_string(1 + client), address);
        const RemoteId made = SingleClient(scene, port, "10.0.0.2", {.size = 2'000'000});
        scene.at(startsMs[client] * kMs, {Ask<Wire::HTTP::Client::StartRequest>(made)});
        if (client == 2) {
            removals.push_back(Ask<Wire::HTTP::Client::Destroy>(made));
        }
        if (client == 3) {
            scene.at(700 * kMs, {Ask<Wire::IPv4::SetIP>(scene.ipv4(port), std::string("10.0.0.55"))});
        }
    }
    scene.at(600 * kMs, removals);
}

// Lossy flows ending one after another, each removed 100 ms after it ended,
// beside one that runs on, towards a server sampled every 100 ms with a
// buffer of five intervals: the server lets go of the flows that went as its
// reads find nothing more can change what they counted.
void FlowsRemovedAsTheyEnd(Scene& scene)
{
    const RemoteId servers = scene.host(0, "00:00:5e:00:53:b2", "10.0.0.2");
    const RemoteId clients = scene.host(0, "00:00:5e:00:53:a1", "10.0.0.1");
    const RemoteId server = MultiServer(scene, servers);
    scene.call(WireName<Wire::HTTP::MultiServer::Sampling::SetInterval>(), server, 100 * kMs);
    scene.call(WireName<Wire::HTTP::MultiServer::Sampling::SetBufferLength>(), server, 5LL);
    Flow(scene, clients, "10.0.0.2", {.sessionSize = 50'000, .slots = 2});
    for (int flow = 0; flow < 6; ++flow) {
        const long long endsNs = (flow + 1) * 300 * kMs;
        const RemoteId gone =
            Flow(scene, clients, "10.0.0.2", {.sessionSize = 14'600, .slots = 4, .totalDurationNs = endsNs});
        scene.at(endsNs + 100 * kMs, {Ask<Wire::HTTP::MultiClient::Destroy>(gone)});
    }
}

const Row kServerRows[] = {
    {"ClientsReachingAServerOutOfTheirMakingOrder", kSecond, Link(0), ClientsReachingAServerOutOfTheirMakingOrder},
    {"FlowsRemovedAsTheyEnd", 2500 * kMs, Link(kMs, 0, 20'000), FlowsRemovedAsTheyEnd},
};

class RunEveryWayHttpServersTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunEveryWayHttpServersTest, EveryWayOfRunningItGivesWhatOneMoveGives)
{
    ExpectEveryWayGivesWhatOneMoveGives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, RunEveryWayHttpServersTest, ::testing::ValuesIn(kServerRows), RowName);

} // namespace
} // namespace sim::every_way
