// The multi-session histories the simulator lists in turns: every form of the
// read (one object, a batch of one, a batch of several, a batch whose reply a
// fault changes) answers what a read of each object alone does, and the next
// read goes on from there; a server's read in turns ends, whatever moves the
// clock meanwhile, and lists the totals of its moments; no interval's
// durations exceed it; the samples do not depend on when the history is first
// read.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "communication/commands/HTTPMulti.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "sim/Fault.h"
#include "sim/SimState.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/sim/http/ServedFlows.h"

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

// The server's first history read after its buffer wrapped, in many turns
// (a dozen lossy flows: a total takes more than one) while another
// connection moves the clock in steps: it ends, and each boundary holds the
// server's total at its moment, added up at once.
TEST(HttpMultiHistoryTest, AServersReadInTurnsEndsAndListsTheTotalsOfItsBoundaries)
{
    ServedFlows s(kFlowsLossyPpm);
    SimServer& server = s.server;
    const std::unique_ptr<Client>& setup = s.setup;
    const RemoteId& serving = s.serving;
    s.FlowsEndingOneAfterAnother(12);
    setup->send<MultiServer::Sampling::SetInterval>(serving, 100 * kFlowsMs);
    server.advanceClock(7 * kFlowsSecondNs + 50 * kFlowsMs);

    const auto mover = Connect(server);
    std::atomic<bool> moving{true};
    std::thread steps([&] {
        while (moving.load()) {
            Call<long long>(*mover, "Sim.Clock.Advance", 10 * kFlowsMs);
        }
    });
    std::future<std::string> reply = Send(*setup, WireName<MultiServer::Results::GetHistory>(), Arguments(serving));
    const History history = Decode<History>(reply);
    moving.store(false);
    steps.join();

    ASSERT_EQ(history.cumulative.size(), 60u);
    for (const MultiCounters& sample : history.cumulative) {
        const long long at = Of(sample, MultiId::Timestamp);
        SCOPED_TRACE(at);
        EXPECT_EQ(Differences(sample, s.TotalAt(at)), "");
    }
}

// A batched snapshot that takes several turns (the same server four times
// over a dozen lossy flows) while another connection moves the clock in
// steps: every record counts at the request's one moment, each the total
// added up at once there.
TEST(HttpMultiSnapshotTest, ABatchedSnapshotInTurnsCountsEveryRecordAtTheRequestsMoment)
{
    ServedFlows s(kFlowsLossyPpm);
    s.FlowsEndingOneAfterAnother(12);
    s.server.advanceClock(7 * kFlowsSecondNs + 50 * kFlowsMs);
    const long long asked = s.server.clockNs();

    const auto mover = Connect(s.server);
    std::atomic<bool> moving{true};
    std::thread steps([&] {
        while (moving.load()) {
            Call<long long>(*mover, "Sim.Clock.Advance", kFlowsMs);
        }
    });
    const std::vector<RemoteId> ids(4, s.serving);
    std::future<std::string> reply =
        Send(*s.setup, WireName<MultiServer::Results::GetCumulativeSnapshot>() + "/Batch", Arguments(ids));
    const auto records = Decode<std::vector<MultiClient::Snapshot>>(reply);
    moving.store(false);
    steps.join();

    ASSERT_EQ(records.size(), ids.size());
    const long long at = Of(records.front().counters, MultiId::Timestamp);
    EXPECT_GE(at, asked);
    EXPECT_EQ(Differences(records.front().counters, s.TotalAt(at)), "");
    for (const auto& record : records) {
        EXPECT_EQ(Differences(record.counters, records.front().counters), "");
    }
}

// Segments further apart than an interval (a session rate limit of 6 kbit/s,
// intervals of 100 ms): no interval's durations, HTTP or TCP, either way,
// exceed the interval, at the client or at the server; those of the bodies'
// way span some of the intervals.
TEST(HttpMultiHistoryTest, NoIntervalsDurationsExceedTheInterval)
{
    constexpr long long kIntervalNs = 100 * kFlowsMs;
    ServedFlows s;
    const RemoteId flow = s.Flow(*s.setup, s.Host(*s.setup, "10.0.0.1"), 0, 0, [&](const RemoteId& made) {
        s.setup->send<MultiClient::SetSessionRateLimit>(made, 6000LL);
        s.setup->send<MultiClient::Sampling::SetInterval>(made, kIntervalNs);
    });
    s.setup->send<MultiServer::Sampling::SetInterval>(s.serving, kIntervalNs);
    s.server.advanceClock(3 * kFlowsSecondNs);

    // Each end's history, and its durations of the way the bodies go.
    const std::pair<History, std::vector<MultiId>> ends[] = {
        {s.setup->send<MultiClient::Results::GetHistory>(flow), {MultiId::RxDuration, MultiId::RxDurationTCP}},
        {s.setup->send<MultiServer::Results::GetHistory>(s.serving), {MultiId::TxDuration, MultiId::TxDurationTCP}},
    };
    for (const auto& [history, bodies] : ends) {
        ASSERT_EQ(history.interval.size(), 30u);
        for (const MultiId duration :
             {MultiId::RxDuration, MultiId::TxDuration, MultiId::RxDurationTCP, MultiId::TxDurationTCP}) {
            long long spanned = 0;
            for (const MultiCounters& sample : history.interval) {
                EXPECT_GE(Of(sample, duration), 0) << duration;
                EXPECT_LE(Of(sample, duration), kIntervalNs) << duration;
                spanned += Of(sample, duration);
            }
            EXPECT_LE(spanned, Of(history.cumulative.back(), duration)) << duration;
            if (std::find(bodies.begin(), bodies.end(), duration) != bodies.end()) {
                EXPECT_GT(spanned, 0) << duration;
            }
        }
    }
}

// A flow that waits 2.35 s before it begins, started 1.3 s after its server
// was made: read at 0.5, 1.7, 3.1 and 6.2 s, or first at 6.2 s, each history
// (the client's, the server's) lists the same samples: those of the one read
// are among those of the others, equal.
TEST(HttpMultiHistoryTest, TheSamplesAreTheSameWhenEverTheHistoryIsFirstRead)
{
    constexpr long long kStartMs = 1'300;
    for (const bool serverSide : {false, true}) {
        SCOPED_TRACE(serverSide ? "server" : "client");
        std::vector<std::map<long long, std::pair<MultiCounters, MultiCounters>>> listed;
        for (const std::vector<long long>& readsMs :
             {std::vector<long long>{500, 1'700, 3'100, 6'200}, std::vector<long long>{6'200}}) {
            ServedFlows s;
            const RemoteId host = s.Host(*s.setup, "10.0.0.1");
            const RemoteId flow = s.setup->send<MultiClient::Create>(host);
            long long atMs = 0;
            const auto until = [&](long long ms) {
                s.server.advanceClock((ms - atMs) * kFlowsMs);
                atMs = ms;
            };
            std::map<long long, std::pair<MultiCounters, MultiCounters>> samples;
            for (const long long readMs : readsMs) {
                if (atMs < kStartMs && readMs > kStartMs) {
                    until(kStartMs);
                    s.Start(*s.setup, flow, 20'000, 4, [&](const RemoteId& made) {
                        s.setup->send<MultiClient::SetInitialTimeToWait>(made, 2'350 * kFlowsMs);
                    });
                }
                until(readMs);
                const History history = serverSide ? s.setup->send<MultiServer::Results::GetHistory>(s.serving)
                                                   : s.setup->send<MultiClient::Results::GetHistory>(flow);
                for (std::size_t n = 0; n < history.interval.size(); ++n) {
                    samples[Of(history.interval[n], MultiId::Timestamp)] = {history.interval[n], history.cumulative[n]};
                }
            }
            listed.push_back(samples);
        }
        ASSERT_FALSE(listed[1].empty());
        for (const auto& [at, sample] : listed[1]) {
            SCOPED_TRACE(at);
            const auto often = listed[0].find(at);
            ASSERT_NE(often, listed[0].end());
            EXPECT_EQ(Differences(often->second.first, sample.first), "");
            EXPECT_EQ(Differences(often->second.second, sample.second), "");
        }
    }
}

} // namespace
} // namespace sim
