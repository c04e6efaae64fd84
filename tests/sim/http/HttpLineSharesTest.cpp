// The lines' sharing brought up to the clock over lossy flows whose slots
// keep beginning: sharing anew at each wave costs no count of the losses where
// no segment moved, so a server's first total costs what reading its flows
// does, however long they ran.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "communication/commands/HTTPMulti.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "sim/traffic/LinkLoss.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr long long kSharesSecondNs = 1'000'000'000LL;
constexpr std::int32_t kMostSessions = 2147483647;
// The traffic interface both hosts are ports of (the default set's second trunk one).
constexpr long long kSharedInterface = 4;
// More flows than this thread keeps loss-tree paths of: what a reading counts
// anew shows in the splits.
constexpr int kFlows = 8;
// A flow of 2^31 - 1 slots has at most 96 cohorts (48 groups of waves); a
// reading of one costs a few descents of 63 nodes of its loss tree.
constexpr long long kCohortsAtMost = 96;
constexpr long long kDescentsPerCohort = 4;
constexpr long long kNodesPerDescent = 63;

RemoteId SharingHost(Korbalux::RPC::Client& client, const std::string& address)
{
    const RemoteId port = client.send<Wire::Port::Create>(RemoteId(kSharedInterface), std::string("sharing"));
    const RemoteId ipv4 = client.send<Wire::IPv4::AddIPv4Protocol>(port);
    client.send<Wire::IPv4::SetIP>(ipv4, address);
    client.send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
    return port;
}

// The loss-tree nodes split while the lines are brought up to `seconds` after
// the flows began and the server's totals read, on a server of its own.
long long SplitsOfAFirstTotal(long long seconds)
{
    SimConfig config = testing::ManualClock();
    config.traffic.link.latencyNs = 1'000;
    config.traffic.link.lossPpm = 50'000;
    SimServer server(config);
    const std::unique_ptr<Korbalux::RPC::Client> client = testing::Connect(server);
    const RemoteId serving = client->send<Wire::HTTP::MultiServer::Create>(SharingHost(*client, "10.0.0.2"));
    client->send<Wire::HTTP::MultiServer::Start>(serving);
    const RemoteId clients = SharingHost(*client, "10.0.0.1");
    for (int flow = 0; flow < kFlows; ++flow) {
        const RemoteId id = client->send<Wire::HTTP::MultiClient::Create>(clients);
        client->send<Wire::HTTP::MultiClient::SetRemoteAddress>(id, std::string("10.0.0.2"));
        client->send<Wire::HTTP::MultiClient::SetRemotePort>(id, 80);
        client->send<Wire::HTTP::MultiClient::SetSessionSize>(id, 10 * 1460LL);
        client->send<Wire::HTTP::MultiClient::SetMaximumConcurrentRequests>(id, kMostSessions);
        client->send<Wire::HTTP::MultiClient::Start>(id);
    }
    return server.withState([&](SimState& state) {
        state.clock().advance(seconds * kSharesSecondNs);
        const long long before = traffic::LossSplitsOnThisThread();
        SettleHttpLines(state);
        long long sessions = 0;
        for (const HttpMultiClientObject* flow : state.objects().all<HttpMultiClientObject>()) {
            sessions += flow->flow->countersTowards(serving, state.clock().nowNs(), FlowView::Server)->connections;
        }
        EXPECT_GT(sessions, 0);
        return traffic::LossSplitsOnThisThread() - before;
    });
}

TEST(HttpLineSharesTest, AServersFirstTotalOverLossyFlowsCostsNoMoreTheLongerTheyRan)
{
    // Their slots begin in groups of waves a round trip (2 us) apart, twice as
    // many each time: the later groups begin minutes and an hour in, each
    // sharing the line anew with every slot begun before.
    for (const long long seconds : {60LL, 600LL, 3'600LL}) {
        SCOPED_TRACE(seconds);
        EXPECT_LE(SplitsOfAFirstTotal(seconds), kFlows * kCohortsAtMost * kDescentsPerCohort * kNodesPerDescent);
    }
}

} // namespace
} // namespace sim
