// Multi-session flows stopped and started at exactly an interval boundary of
// their histories: the boundary holds what its moment counted before either
// command, whether or not anybody read then, so the sessions a stop cuts
// short and the attempts a start makes count in the interval after it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "communication/commands/HTTPMulti.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/sim/http/ServedFlows.h"

namespace sim {
namespace {

using namespace sim::testing;

// The interval samples a reader of each history holds, by their stamp in
// seconds, of a flow of four slots stopped at exactly 1 s and one of fifteen
// started then, read at the start and at 2.5 s, and at `readAtTheBoundary`
// also at 1 s, before the stop and the start.
struct BoundaryHistories {
    std::map<long long, MultiCounters> stopped;
    std::map<long long, MultiCounters> started;
    std::map<long long, MultiCounters> server;
};

BoundaryHistories HistoriesAroundTheBoundary(bool readAtTheBoundary)
{
    ServedFlows s;
    const RemoteId host = s.Host(*s.setup, "10.0.0.1");
    const RemoteId stopped = s.Flow(*s.setup, host, 200'000, 0, [&](const RemoteId& made) {
        s.setup->send<MultiClient::SetMaximumConcurrentRequests>(made, 4);
    });
    const RemoteId started = s.setup->send<MultiClient::Create>(host);
    const long long origin = s.server.clockNs();
    BoundaryHistories held;
    const auto read = [&] {
        for (const auto& [into, history] :
             {std::pair{&held.stopped, s.setup->send<MultiClient::Results::GetHistory>(stopped)},
              std::pair{&held.started, s.setup->send<MultiClient::Results::GetHistory>(started)},
              std::pair{&held.server, s.setup->send<MultiServer::Results::GetHistory>(s.serving)}}) {
            for (const MultiCounters& sample : history.interval) {
                (*into)[(Of(sample, MultiId::Timestamp) - origin) / kFlowsSecondNs] = sample;
            }
        }
    };
    read();
    s.server.advanceClock(kFlowsSecondNs);
    if (readAtTheBoundary) {
        read();
    }
    s.setup->send<MultiClient::Stop>(stopped);
    s.Start(*s.setup, started, 30'000, 0, [&](const RemoteId& made) {
        s.setup->send<MultiClient::SetMaximumConcurrentRequests>(made, 15);
        s.setup->send<MultiClient::SetMaximumConcurrentConnectionAttempts>(made, 15);
    });
    s.server.advanceClock(1500 * kFlowsMs);
    read();
    return held;
}

TEST(MultiHistoryBoundaryTest, AStopAndAStartAtABoundaryCountInTheIntervalAfterIt)
{
    const BoundaryHistories once = HistoriesAroundTheBoundary(false);
    const BoundaryHistories often = HistoriesAroundTheBoundary(true);
    for (const auto* held : {&once, &often}) {
        ASSERT_EQ(held->stopped.size(), 2u);
        EXPECT_EQ(Of(held->stopped.at(1), MultiId::SessionsAborted), 0);
        EXPECT_EQ(Of(held->stopped.at(2), MultiId::SessionsAborted), 4);
        // Read before its flow began, the second client's history begins with
        // it: its fifteen first attempts, at 1 s, open its first interval.
        ASSERT_EQ(held->started.size(), 1u);
        EXPECT_GE(Of(held->started.at(2), MultiId::ConnectionAttemptsStarted), 15);
        ASSERT_EQ(held->server.size(), 2u);
    }
    for (const auto& [kind, seldom, polled] :
         {std::tuple{"stopped", &once.stopped, &often.stopped}, std::tuple{"started", &once.started, &often.started},
          std::tuple{"server", &once.server, &often.server}}) {
        for (const auto& [second, sample] : *seldom) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(second));
            EXPECT_EQ(Differences(sample, polled->at(second)), "");
        }
    }
}

} // namespace
} // namespace sim
