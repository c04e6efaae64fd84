// The multi-session histories the simulator lists in turns: every form of the
// read (one object, a batch of one, a batch of several, a batch whose reply a
// fault changes) answers what a read of each object alone does, and the next
// read goes on from there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/commands/HTTPMulti.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "sim/Fault.h"
#include "sim/SimState.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
namespace MultiClient = Wire::HTTP::MultiClient;
namespace MultiServer = Wire::HTTP::MultiServer;
using History = MultiClient::History;

constexpr long long kSecondNs = 1'000'000'000LL;
// Enough intervals of flows large enough that a first read takes many turns.
constexpr long long kIntervals = 300;
// The traffic interface both hosts are ports of (the default set's second trunk one).
constexpr long long kInterface = 4;

class HttpMultiResultsTest : public ::testing::Test {
protected:
    HttpMultiResultsTest() : server(Config()), setup(Connect(server))
    {
        serving = setup->send<MultiServer::Create>(Host("10.0.0.2"));
        setup->send<MultiServer::Start>(serving);
        const RemoteId host = Host("10.0.0.1");
        for (RemoteId& flow : flows) {
            flow = setup->send<MultiClient::Create>(host);
            setup->send<MultiClient::SetRemoteAddress>(flow, std::string("10.0.0.2"));
            setup->send<MultiClient::SetRemotePort>(flow, 80);
            setup->send<MultiClient::SetSessionSize>(flow, 10 * 1460LL);
            setup->send<MultiClient::SetMaximumConcurrentRequests>(flow, 2147483647);
            setup->send<MultiClient::Sampling::SetInterval>(flow, kSecondNs);
            setup->send<MultiClient::Sampling::SetBufferLength>(flow, kIntervals);
            setup->send<MultiClient::Start>(flow);
        }
        setup->send<MultiServer::Sampling::SetInterval>(serving, kSecondNs);
        setup->send<MultiServer::Sampling::SetBufferLength>(serving, kIntervals);
        server.advanceClock(kIntervals * kSecondNs);
    }

    static SimConfig Config()
    {
        SimConfig config = ManualClock();
        config.traffic.link.latencyNs = 1'000;
        config.traffic.link.lossPpm = 1'000;
        return config;
    }

    RemoteId Host(const std::string& address)
    {
        const RemoteId port = setup->send<Wire::Port::Create>(RemoteId(kInterface), std::string("history test"));
        const RemoteId ipv4 = setup->send<Wire::IPv4::AddIPv4Protocol>(port);
        setup->send<Wire::IPv4::SetIP>(ipv4, address);
        setup->send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
        return port;
    }

    static std::vector<History> Batch(const Client& client, const std::string& command,
                                      const std::vector<RemoteId>& ids)
    {
        return Call<std::vector<History>>(client, command + "/Batch", ids);
    }

    SimServer server;
    std::unique_ptr<Client> setup;
    RemoteId serving;
    RemoteId flows[2];
};

TEST_F(HttpMultiResultsTest, EveryFormOfTheReadAnswersWhatEachObjectsOwnReadDoes)
{
    const std::string clientHistory = WireName<MultiClient::Results::GetHistory>();
    const std::string serverHistory = WireName<MultiServer::Results::GetHistory>();
    const auto alone = Connect(server);
    const History first = alone->send<MultiClient::Results::GetHistory>(flows[0]);
    const History second = alone->send<MultiClient::Results::GetHistory>(flows[1]);
    const History served = alone->send<MultiServer::Results::GetHistory>(serving);
    ASSERT_EQ(first.interval.size(), static_cast<std::size_t>(kIntervals));
    ASSERT_EQ(served.cumulative.size(), static_cast<std::size_t>(kIntervals));

    const auto batched = Connect(server);
    EXPECT_EQ(Batch(*batched, clientHistory, {flows[0], flows[1]}), (std::vector<History>{first, second}));
    EXPECT_EQ(Batch(*batched, serverHistory, {serving}), std::vector<History>{served});

    // Through the value tree: the fault drops the second record.
    const auto faulted = Connect(server);
    server.addFault(Fault::BatchRecords(clientHistory + "/Batch", -1));
    EXPECT_EQ(Batch(*faulted, clientHistory, {flows[0], flows[1]}), std::vector<History>{first});

    // Each connection goes on from what it was listed.
    server.advanceClock(2 * kSecondNs);
    const std::vector<History> next = Batch(*batched, clientHistory, {flows[0], flows[1]});
    ASSERT_EQ(next.size(), 2u);
    for (const History& history : next) {
        ASSERT_EQ(history.interval.size(), 2u);
        EXPECT_EQ(*history.interval[0].find(MultiClient::CounterId::Timestamp),
                  *first.interval.back().find(MultiClient::CounterId::Timestamp) + kSecondNs);
    }
    EXPECT_EQ(alone->send<MultiServer::Results::GetHistory>(serving).interval.size(), 2u);
}

} // namespace
} // namespace sim
