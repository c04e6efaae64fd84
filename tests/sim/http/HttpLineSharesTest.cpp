// The lines' sharing brought up to the clock over lossy flows whose slots
// keep beginning: sharing anew at each wave costs no count of the losses where
// no segment moved, so a server's first total costs what reading its flows
// does, however long they ran; and the catch-up goes in turns, each within its
// budget, to the paces one settling gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/ServeLater.h"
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

// A server of its own with kFlows lossy flows towards its multi-session
// server, started at its clock's beginning.
struct LossyFlows {
    SimServer server{Config()};
    std::unique_ptr<Korbalux::RPC::Client> client = testing::Connect(server);
    RemoteId serving;

    LossyFlows()
    {
        serving = client->send<Wire::HTTP::MultiServer::Create>(SharingHost(*client, "10.0.0.2"));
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
    }

    static SimConfig Config()
    {
        SimConfig config = testing::ManualClock();
        config.traffic.link.latencyNs = 1'000;
        config.traffic.link.lossPpm = 50'000;
        return config;
    }

    // What the server's side of each flow counted by now, in the flows' order.
    std::vector<FlowCounters> served(SimState& state) const
    {
        std::vector<FlowCounters> counters;
        for (const HttpMultiClientObject* flow : state.objects().all<HttpMultiClientObject>()) {
            counters.push_back(*flow->flow->countersTowards(serving, state.clock().nowNs(), FlowView::Server));
        }
        return counters;
    }
};

// The loss-tree nodes split while the lines are brought up to `seconds` after
// the flows began and the server's totals read, on a server of its own.
long long SplitsOfAFirstTotal(long long seconds)
{
    LossyFlows flows;
    return flows.server.withState([&](SimState& state) {
        state.clock().advance(seconds * kSharesSecondNs);
        const long long before = traffic::LossSplitsOnThisThread();
        SettleHttpLines(state);
        long long sessions = 0;
        for (const FlowCounters& counters : flows.served(state)) {
            sessions += counters.connections;
        }
        EXPECT_GT(sessions, 0);
        return traffic::LossSplitsOnThisThread() - before;
    });
}

// What tells two flows' counters apart: connections, bodies and when each end
// sent and received, all of which follow from the paces.
auto Telling(const FlowCounters& c)
{
    return std::make_tuple(c.connections, c.sessionsCompleted, c.sessionsActive, c.bytes, c.dataSegments, c.sentBytes,
                           c.sentSegments, c.retransmissions, c.firstBodySentNs, c.lastBodySentNs,
                           c.firstBodyReceivedNs, c.lastBodyReceivedNs, c.answersSent, c.lastAnswerSentNs);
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

namespace sim {
namespace {

TEST(HttpLineSharesTest, ACatchUpGoesInTurnsWithinTheirBudgetToThePacesOfOneSettling)
{
    LossyFlows inTurns;
    LossyFlows atOnce;
    constexpr long long kSeconds = 600;
    std::vector<FlowCounters> expected = atOnce.server.withState([&](SimState& state) {
        state.clock().advance(kSeconds * kSharesSecondNs);
        SettleHttpLines(state);
        return atOnce.served(state);
    });
    inTurns.server.withState([&](SimState& state) {
        state.clock().advance(kSeconds * kSharesSecondNs);
        int turns = 0;
        for (bool done = false; !done; ++turns) {
            TurnBudget turn;
            try {
                SettleHttpLines(state, turn);
                done = true;
            } catch (const ServeLater&) {
            }
            ASSERT_LT(turns, 10'000) << "the catch-up makes no progress";
        }
        // The slots' groups begin at dozens of moments, each sharing over
        // every cohort begun before: several turns' work.
        EXPECT_GT(turns, 2);
        // The present moment is the commands' own settling.
        SettleHttpLines(state);
        const std::vector<FlowCounters> served = inTurns.served(state);
        ASSERT_EQ(served.size(), expected.size());
        for (std::size_t flow = 0; flow < served.size(); ++flow) {
            SCOPED_TRACE(flow);
            EXPECT_EQ(Telling(served[flow]), Telling(expected[flow]));
        }
    });
}

TEST(HttpLineSharesTest, ACatchUpWithNothingDueBeforeThePresentDoesNothing)
{
    LossyFlows flows;
    flows.server.withState([&](SimState& state) {
        state.clock().advance(kSharesSecondNs);
        SettleHttpLines(state);
        TurnBudget turn;
        SettleHttpLines(state, turn);
        EXPECT_EQ(turn.prepared(), 0);
    });
}

} // namespace
} // namespace sim

namespace sim {
namespace {

// A script that starts requests and flows again and again on the same
// clients, reading nothing that shares the lines at the present moment: what
// each replaced one left to the sharing goes once its sender stopped.
TEST(HttpLineSharesTest, RequestsAndFlowsReplacedAgainAndAgainLeaveNothingOnceTheirSendersStopped)
{
    SimServer server(testing::ManualClock());
    const std::unique_ptr<Korbalux::RPC::Client> client = testing::Connect(server);
    const RemoteId servers = SharingHost(*client, "10.0.0.2");
    const RemoteId single = client->send<Wire::HTTP::Server::Create>(servers);
    client->send<Wire::HTTP::Server::SetPort>(single, 8080);
    client->send<Wire::HTTP::Server::Start>(single);
    client->send<Wire::HTTP::MultiServer::Start>(client->send<Wire::HTTP::MultiServer::Create>(servers));
    const RemoteId clients = SharingHost(*client, "10.0.0.1");
    const RemoteId request = client->send<Wire::HTTP::Client::Create>(clients);
    client->send<Wire::HTTP::Client::SetRemoteAddress>(request, std::string("10.0.0.2"));
    client->send<Wire::HTTP::Client::SetRemotePort>(request, 8080);
    client->send<Wire::HTTP::Client::SetRequestSize>(request, 10'000LL);
    const RemoteId flow = client->send<Wire::HTTP::MultiClient::Create>(clients);
    client->send<Wire::HTTP::MultiClient::SetRemoteAddress>(flow, std::string("10.0.0.2"));
    client->send<Wire::HTTP::MultiClient::SetRemotePort>(flow, 80);
    client->send<Wire::HTTP::MultiClient::SetSessionSize>(flow, 10'000LL);
    client->send<Wire::HTTP::MultiClient::SetCumulativeConnectionLimit>(flow, 1);

    constexpr int kCycles = 30;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        client->send<Wire::HTTP::Client::StartRequest>(request);
        client->send<Wire::HTTP::MultiClient::Start>(flow);
        server.advanceClock(10'000'000);
        ASSERT_EQ(client->send<Wire::HTTP::Client::GetRequestStatus>(request),
                  static_cast<std::int32_t>(Wire::HTTP::RequestStatus::Finished));
    }
    client->send<Wire::Server::GetCurrentTimestamp>();
    server.withState([](SimState& state) {
        const HttpLineSharing& sharing = state.family<HttpLineSharing>();
        EXPECT_EQ(sharing.goneTransfers.size(), 0U);
        EXPECT_EQ(sharing.goneFlows.size(), 0U);
    });
}

} // namespace
} // namespace sim

namespace sim {
namespace {

// Forty flows of a hundred sessions each losing 5 % of their segments, each
// ending by its total duration, a second after the one before: at each end
// the others' slots moved by many segments, whose losses re-pacing counts.
struct HundredSessionFlows {
    SimServer server{LossyFlows::Config()};
    std::unique_ptr<Korbalux::RPC::Client> client = testing::Connect(server);
    RemoteId serving;

    HundredSessionFlows()
    {
        serving = client->send<Wire::HTTP::MultiServer::Create>(SharingHost(*client, "10.0.0.2"));
        client->send<Wire::HTTP::MultiServer::Start>(serving);
        const RemoteId clients = SharingHost(*client, "10.0.0.1");
        for (int flow = 0; flow < 40; ++flow) {
            const RemoteId id = client->send<Wire::HTTP::MultiClient::Create>(clients);
            client->send<Wire::HTTP::MultiClient::SetRemoteAddress>(id, std::string("10.0.0.2"));
            client->send<Wire::HTTP::MultiClient::SetRemotePort>(id, 80);
            client->send<Wire::HTTP::MultiClient::SetSessionSize>(id, 10 * 1460LL);
            client->send<Wire::HTTP::MultiClient::SetMaximumConcurrentRequests>(id, 100);
            client->send<Wire::HTTP::MultiClient::SetTotalDuration>(id, (flow + 1) * kSharesSecondNs);
            client->send<Wire::HTTP::MultiClient::Start>(id);
        }
    }

    std::vector<FlowCounters> served(SimState& state) const
    {
        std::vector<FlowCounters> counters;
        for (const HttpMultiClientObject* flow : state.objects().all<HttpMultiClientObject>()) {
            counters.push_back(*flow->flow->countersTowards(serving, state.clock().nowNs(), FlowView::Server));
        }
        return counters;
    }
};

// Each turn counts no more losses than its budget buys and one connection's
// re-pacing: a moment whose sharing counts many goes on over several turns,
// to the paces one settling gives.
TEST(HttpLineSharesTest, ACatchUpsTurnCountsNoMoreLossesThanItsBudgetBuysEvenWithinOneMoment)
{
    HundredSessionFlows inTurns;
    HundredSessionFlows atOnce;
    const std::vector<FlowCounters> expected = atOnce.server.withState([&](SimState& state) {
        state.clock().advance(41 * kSharesSecondNs);
        SettleHttpLines(state);
        return atOnce.served(state);
    });
    inTurns.server.withState([&](SimState& state) {
        state.clock().advance(41 * kSharesSecondNs);
        long long mostSplits = 0;
        int turns = 0;
        for (bool done = false; !done; ++turns) {
            ASSERT_LT(turns, 100'000) << "the catch-up makes no progress";
            TurnBudget turn;
            const long long before = traffic::LossSplitsOnThisThread();
            try {
                SettleHttpLines(state, turn);
                done = true;
            } catch (const ServeLater&) {
            }
            mostSplits = std::max(mostSplits, traffic::LossSplitsOnThisThread() - before);
        }
        EXPECT_LE(mostSplits, 2 * TurnBudget::kUnitsPerTurn * kLossSplitsPerTurnUnit);
        SettleHttpLines(state);
        const std::vector<FlowCounters> served = inTurns.served(state);
        ASSERT_EQ(served.size(), expected.size());
        for (std::size_t flow = 0; flow < served.size(); ++flow) {
            SCOPED_TRACE(flow);
            EXPECT_EQ(Telling(served[flow]), Telling(expected[flow]));
        }
    });
}

// A flow that goes while a catch-up's turn left a moment half shared changes
// the order in which the connections are read: the moment is shared again
// over the connections as they now are, so that none misses its pace there.
TEST(HttpLineSharesTest, AFlowGoingWhileAMomentIsHalfSharedLeavesThePacesOfOneSettling)
{
    HundredSessionFlows inTurns;
    HundredSessionFlows atOnce;
    const auto firstFlow = [](SimState& state) { return state.objects().all<HttpMultiClientObject>().front()->id(); };
    const std::vector<FlowCounters> expected = atOnce.server.withState([&](SimState& state) {
        state.clock().advance(41 * kSharesSecondNs);
        CatchUpHttpLines(state);
        state.objects().destroy(firstFlow(state));
        SettleHttpLines(state);
        return atOnce.served(state);
    });
    inTurns.server.withState([&](SimState& state) {
        state.clock().advance(41 * kSharesSecondNs);
        const auto turnUntil = [&](const auto& stop) {
            for (int turns = 0;; ++turns) {
                ASSERT_LT(turns, 100'000) << "the catch-up makes no progress";
                TurnBudget turn;
                try {
                    SettleHttpLines(state, turn);
                    return;
                } catch (const ServeLater&) {
                }
                if (stop()) {
                    return;
                }
            }
        };
        const HttpLineSharing& sharing = state.family<HttpLineSharing>();
        // Past the first seconds, where the flows' slots carry data.
        const long long fromNs = state.clock().nowNs() - 38 * kSharesSecondNs;
        turnUntil([&] { return sharing.partShared && sharing.partShared->atNs > fromNs; });
        ASSERT_TRUE(sharing.partShared) << "no turn ended within a moment";
        state.objects().destroy(firstFlow(state));
        turnUntil([] { return false; });
        SettleHttpLines(state);
        const std::vector<FlowCounters> served = inTurns.served(state);
        ASSERT_EQ(served.size(), expected.size());
        for (std::size_t flow = 0; flow < served.size(); ++flow) {
            SCOPED_TRACE(flow);
            EXPECT_EQ(Telling(served[flow]), Telling(expected[flow]));
        }
    });
}

} // namespace
} // namespace sim
