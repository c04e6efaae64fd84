// A single-request server's clients as the wire reads them: listed in the
// order their connections reached the server, each under the identifier it
// connected with, a client removed since included, whenever and however often
// the list is read; and the server's view of a client that went goes on
// reading the request that client made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/TCPSessionInfo.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;
namespace SessionWire = Wire::HTTP::SessionInfo;

constexpr long long kServedMs = 1'000'000;
// The traffic interface every host is a port of (the default set's second trunk one).
constexpr long long kServedInterface = 4;

// A port with an IPv4 address in a /24; its IPv4 protocol's id.
struct Host {
    RemoteId port;
    RemoteId ipv4;
};

Host MakeHost(Client& client, const std::string& address)
{
    Host host;
    host.port = client.send<Wire::Port::Create>(RemoteId(kServedInterface), std::string("served"));
    host.ipv4 = client.send<Wire::IPv4::AddIPv4Protocol>(host.port);
    client.send<Wire::IPv4::SetIP>(host.ipv4, address);
    client.send<Wire::IPv4::SetNetmask>(host.ipv4, std::string("255.255.255.0"));
    return host;
}

// A running single-request server at 10.0.0.2 and GET clients towards it.
struct Served {
    SimServer server{Config()};
    std::unique_ptr<Client> client = testing::Connect(server);
    RemoteId listener;

    Served()
    {
        listener = client->send<Wire::HTTP::Server::Create>(MakeHost(*client, "10.0.0.2").port);
        client->send<Wire::HTTP::Server::Start>(listener);
    }

    static SimConfig Config()
    {
        SimConfig config = testing::ManualClock();
        config.traffic.link.latencyNs = 100'000;
        return config;
    }

    RemoteId requester(const RemoteId& port, long long bytes)
    {
        const RemoteId made = client->send<Wire::HTTP::Client::Create>(port);
        client->send<Wire::HTTP::Client::SetRemoteAddress>(made, std::string("10.0.0.2"));
        client->send<Wire::HTTP::Client::SetRequestSize>(made, bytes);
        return made;
    }

    void advanceTo(long long offsetNs) { server.advanceClock(testing::kStart + offsetNs - server.clockNs()); }

    std::vector<std::string> listed() { return client->send<Wire::HTTP::Server::GetClientIdentifiers>(listener); }
};

// Five clients on ports of their own, made in the order A to E and started
// at 500, 100, 200, 50 and 300 ms; C removed at 600 ms, D's port given
// another address at 700 ms; the list read at 1 s, and before that every
// `pollNs` (0: never).
std::vector<std::string> ListAfterTheProbe(long long pollNs, std::vector<std::string>& expected)
{
    Served served;
    struct Made {
        Host host;
        RemoteId client;
        long long startMs;
        std::string id;
    };
    std::vector<Made> made;
    const long long startsMs[] = {500, 100, 200, 50, 300};
    for (int n = 0; n < 5; ++n) {
        const Host host = MakeHost(*served.client, "10.0.0." + std::to_string(11 + n));
        const RemoteId requester = served.requester(host.port, 100'000);
        made.push_back(
            {host, requester, startsMs[n], served.client->send<Wire::HTTP::Client::GetServerClientId>(requester)});
    }
    Made& removed = made[2];
    Made& readdressed = made[3];
    struct Step {
        long long atMs;
        std::function<void()> act;
    };
    std::vector<Step> steps;
    for (const Made& one : made) {
        steps.push_back(
            {one.startMs, [&served, &one] { served.client->send<Wire::HTTP::Client::StartRequest>(one.client); }});
    }
    steps.push_back({600, [&] { served.client->send<Wire::HTTP::Client::Destroy>(removed.client); }});
    steps.push_back(
        {700, [&] { served.client->send<Wire::IPv4::SetIP>(readdressed.host.ipv4, std::string("10.0.0.55")); }});
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
    long long polledNs = 0;
    for (const Step& step : steps) {
        while (pollNs > 0 && polledNs + pollNs <= step.atMs * kServedMs) {
            polledNs += pollNs;
            served.advanceTo(polledNs);
            served.listed();
        }
        served.advanceTo(step.atMs * kServedMs);
        step.act();
    }
    served.advanceTo(1'000 * kServedMs);
    // In the order their connections reached the server: D, B, C, E, A.
    expected = {made[3].id, made[1].id, made[2].id, made[4].id, made[0].id};
    return served.listed();
}

TEST(HttpServedClientsTest, AServerListsItsClientsInTheOrderTheyConnectedEachAsItConnectedHoweverOftenRead)
{
    for (const long long pollNs : {0LL, 100 * kServedMs, 7 * kServedMs}) {
        SCOPED_TRACE(pollNs);
        std::vector<std::string> expected;
        const std::vector<std::string> listed = ListAfterTheProbe(pollNs, expected);
        EXPECT_EQ(listed, expected);
    }
}

TEST(HttpServedClientsTest, AClientStoppedBeforeItConnectedIsNeverListed)
{
    Served served;
    const Host host = MakeHost(*served.client, "10.0.0.11");
    const RemoteId requester = served.requester(host.port, 100'000);
    served.client->send<Wire::HTTP::Client::StartRequest>(requester);
    served.client->send<Wire::HTTP::Client::StopRequest>(requester);
    served.advanceTo(10 * kServedMs);
    EXPECT_TRUE(served.listed().empty());
    served.client->send<Wire::HTTP::Client::StartRequest>(requester);
    served.advanceTo(20 * kServedMs);
    EXPECT_EQ(served.listed(),
              std::vector<std::string>{served.client->send<Wire::HTTP::Client::GetServerClientId>(requester)});
}

// What a server's session information reads of its client, beside the times
// of the read itself.
std::map<SessionWire::CounterId, long long> Carried(Client& client, const RemoteId& info)
{
    const SessionWire::Result read = client.send<SessionWire::Results::GetCounters>(info);
    std::map<SessionWire::CounterId, long long> carried;
    for (const SessionWire::CounterId id :
         {SessionWire::CounterId::TxHeaderBytes, SessionWire::CounterId::TxPayloadBytes,
          SessionWire::CounterId::RxHeaderBytes, SessionWire::CounterId::TimeFirstSent,
          SessionWire::CounterId::TimeLastSent, SessionWire::CounterId::TimeLastReceived}) {
        carried[id] = *read.counters.find(id);
    }
    return carried;
}

TEST(HttpServedClientsTest, AServersViewOfAClientThatWentGoesOnReadingWhatItsRequestCarried)
{
    Served served;
    const Host host = MakeHost(*served.client, "10.0.0.11");
    const RemoteId requester = served.requester(host.port, 1'000'000);
    const std::string id = served.client->send<Wire::HTTP::Client::GetServerClientId>(requester);
    served.client->send<Wire::HTTP::Client::StartRequest>(requester);
    served.advanceTo(100 * kServedMs);
    const RemoteId before = served.client->send<SessionWire::CreateServerInfoForClient>(served.listener, id);
    const RemoteId tcp = served.client->send<Wire::TCP::SessionInfo::Create>(before);
    const std::map<SessionWire::CounterId, long long> carried = Carried(*served.client, before);
    ASSERT_EQ(carried.at(SessionWire::CounterId::TxPayloadBytes), 1'000'000);
    const Wire::TCP::SessionInfo::Result tcpCarried =
        served.client->send<Wire::TCP::SessionInfo::Results::GetCounters>(tcp);

    served.client->send<Wire::HTTP::Client::Destroy>(requester);
    served.advanceTo(200 * kServedMs);
    EXPECT_EQ(served.listed(), std::vector<std::string>{id});
    EXPECT_EQ(Carried(*served.client, before), carried);
    const Wire::TCP::SessionInfo::Result tcpAfter =
        served.client->send<Wire::TCP::SessionInfo::Results::GetCounters>(tcp);
    for (const auto id :
         {Wire::TCP::SessionInfo::CounterId::TxSegments, Wire::TCP::SessionInfo::CounterId::TxPayloadBytes}) {
        EXPECT_EQ(*tcpAfter.counters.find(id), *tcpCarried.counters.find(id)) << id;
    }
    EXPECT_EQ(served.client->send<SessionWire::GetRequestStatus>(before),
              static_cast<std::int32_t>(Wire::HTTP::RequestStatus::Finished));
    EXPECT_EQ(served.client->send<SessionWire::GetRequestValue>(before), 1'000'000);
    // A view made once the client went reads the same.
    const RemoteId after = served.client->send<SessionWire::CreateServerInfoForClient>(served.listener, id);
    EXPECT_EQ(Carried(*served.client, after), carried);
}

} // namespace
} // namespace sim
