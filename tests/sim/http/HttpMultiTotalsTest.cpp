// A multi-session server's totals: what a flow carried stays counted once the
// flow goes, however it goes; the server tells when it ran; a total added up
// in turns, whatever happens between them, is the one of its moment.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimState.h"
#include "sim/http/HttpMultiTotals.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/sim/http/ServedFlows.h"

namespace sim {
namespace {

using namespace sim::testing;
using Id = MultiId;
using History = MultiClient::History;

// Two flows of 4 x 200 kB, one of them from a connection of its own, both
// done; then that one goes (or its client starts another): the server's
// counters at that moment are what they were (the new flow's first
// connection aside), and its next history read lists what came since,
// nothing negative, adding up with what the first listed to the counters.
TEST(HttpMultiTotalsTest, WhatAFlowCarriedStaysInItsServersCountersOnceTheFlowGoes)
{
    struct Row {
        const char* name;
        std::function<void(ServedFlows&, std::unique_ptr<Client>& owner, const RemoteId& port, const RemoteId& flow)>
            go;
        // Whether another flow begins: its first connection counts at once.
        bool another = false;
    };
    const Row rows[] = {
        {"its client destroyed", [](ServedFlows&, std::unique_ptr<Client>& owner, const RemoteId&,
                                    const RemoteId& flow) { owner->send<MultiClient::Destroy>(flow); }},
        {"its port destroyed", [](ServedFlows&, std::unique_ptr<Client>& owner, const RemoteId& port,
                                  const RemoteId&) { owner->send<Wire::Port::Destroy>(port); }},
        {"its connection closed",
         [](ServedFlows& test, std::unique_ptr<Client>& owner, const RemoteId&, const RemoteId&) {
             const std::uint64_t connection = NewestConnection(test.server);
             owner.reset();
             ASSERT_TRUE(test.server.waitUntilClosed(connection, kGenerous));
         }},
        {"its client started another",
         [](ServedFlows&, std::unique_ptr<Client>& owner, const RemoteId&, const RemoteId& flow) {
             owner->send<MultiClient::Start>(flow);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServedFlows test;
        const auto reader = Connect(test.server);
        test.Flow(*test.setup, test.Host(*test.setup, "10.0.0.1"), 200'000, 4);
        auto owner = Connect(test.server);
        const RemoteId port = test.Host(*owner, "10.0.0.3");
        const RemoteId flow = test.Flow(*owner, port, 200'000, 4);
        test.server.advanceClock(5 * kFlowsSecondNs);
        const MultiCounters before = test.Served(*reader);
        ASSERT_EQ(Of(before, Id::SessionsFinished), 8);
        ASSERT_EQ(Of(before, Id::SessionsActive), 0);
        const History first = reader->send<MultiServer::Results::GetHistory>(test.serving);

        row.go(test, owner, port, flow);
        const MultiCounters now = test.Served(*reader);
        if (!row.another) {
            EXPECT_EQ(Differences(now, before), "");
        }
        for (const Id count : kMultiCounts) {
            EXPECT_GE(Of(now, count), Of(before, count)) << count;
        }

        test.server.advanceClock(5 * kFlowsSecondNs);
        const MultiCounters after = test.Served(*reader);
        const History next = reader->send<MultiServer::Results::GetHistory>(test.serving);
        ASSERT_FALSE(next.interval.empty());
        for (const Id count : kMultiCounts) {
            std::ostringstream name;
            name << count;
            SCOPED_TRACE(name.str());
            EXPECT_GE(Of(after, count), Of(before, count));
            long long listed = 0;
            for (const History* history : {&first, &next}) {
                for (const MultiCounters& sample : history->interval) {
                    EXPECT_GE(Of(sample, count), 0);
                    listed += Of(sample, count);
                }
            }
            EXPECT_EQ(listed, Of(next.cumulative.back(), count));
            EXPECT_EQ(Of(next.cumulative.back(), count), Of(after, count));
        }
    }
}

// Stopped and started again: a total at a moment says whether the server ran
// then, whenever it is read.
TEST(HttpMultiTotalsTest, AServersCountersTellWhetherItRanAtTheirMoment)
{
    ServedFlows s;
    s.Flow(*s.setup, s.Host(*s.setup, "10.0.0.1"), 20'000, 4);
    s.server.advanceClock(2 * kFlowsSecondNs);
    s.setup->send<MultiServer::Stop>(s.serving);
    s.server.advanceClock(2 * kFlowsSecondNs);
    s.setup->send<MultiServer::Start>(s.serving);
    s.server.advanceClock(2 * kFlowsSecondNs + 500 * kFlowsMs);

    // Boundary k at k seconds: stopped from 2 s, running again from 4 s.
    const History history = s.setup->send<MultiServer::Results::GetHistory>(s.serving);
    ASSERT_EQ(history.cumulative.size(), 6u);
    std::vector<long long> finished;
    for (const MultiCounters& sample : history.cumulative) {
        finished.push_back(Of(sample, Id::Finished));
    }
    EXPECT_EQ(finished, (std::vector<long long>{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Of(s.Served(*s.setup), Id::Finished), 0);
}

// The smallest budget, a flow a call, against one call: the same total,
// although between the calls the clock moved, flows went, another began and
// the server stopped.
TEST(HttpMultiTotalsTest, ATotalAddedUpInTurnsIsTheOneOfItsMomentWhateverHappensBetween)
{
    ServedFlows s(kFlowsLossyPpm);
    SimServer& server = s.server;
    const std::unique_ptr<Client>& setup = s.setup;
    const RemoteId& serving = s.serving;
    const std::vector<RemoteId> flows = s.FlowsEndingOneAfterAnother(12);
    server.advanceClock(6 * kFlowsSecondNs + 300 * kFlowsMs);
    const long long at = server.withState([](SimState& state) { return state.clock().nowNs(); });
    const MultiCounters expected = s.TotalAt(at);
    ASSERT_GT(Of(expected, Id::Retransmissions), 0);

    const std::vector<std::function<void()>> between = {
        [&] { server.advanceClock(kFlowsSecondNs); },
        [&] { setup->send<MultiClient::Destroy>(flows[11]); },
        [&] { setup->send<MultiClient::Destroy>(flows[3]); },
        [&] { s.Flow(*setup, s.Host(*setup, "10.0.0.3"), 10 * 1460, 5); },
        [&] { setup->send<MultiServer::Stop>(serving); },
        [&] { server.advanceClock(3 * kFlowsSecondNs); },
    };
    TotalProgress progress;
    std::size_t calls = 0;
    for (bool done = false; !done; ++calls) {
        ASSERT_LT(calls, 100u) << "the total makes no progress";
        const std::optional<MultiCounters> total =
            server.withState([&](SimState& state) -> std::optional<MultiCounters> {
                TurnBudget smallest(1);
                try {
                    return ServerTotalAt(state, state.objects().get<HttpMultiServerObject>(serving), at, smallest,
                                         progress);
                } catch (const ServeLater&) {
                    return std::nullopt;
                }
            });
        if (total) {
            EXPECT_EQ(Differences(*total, expected), "");
            done = true;
        } else if (calls < between.size()) {
            between[calls]();
        }
    }
    EXPECT_EQ(calls, flows.size());
}

// Twelve lossy flows ending one after another, the sixth destroyed at 4.4 s;
// at each of `readsUs` (in order), `read` reads.
void EndingFlowsRead(ServedFlows& s, const std::vector<long long>& readsUs, const std::function<void()>& read)
{
    constexpr long long kDestroyedUs = 4'400'000;
    const std::vector<RemoteId> flows = s.FlowsEndingOneAfterAnother(12);
    long long atUs = 0;
    const auto until = [&](long long us) {
        s.server.advanceClock((us - atUs) * 1'000);
        atUs = us;
    };
    for (const long long readUs : readsUs) {
        if (atUs < kDestroyedUs && readUs > kDestroyedUs) {
            until(kDestroyedUs);
            s.setup->send<MultiClient::Destroy>(flows[5]);
        }
        until(readUs);
        read();
    }
}

// Read again and again (its snapshot and its history), a server keeps what
// flows that ended counted, to add up what nothing changes any more: each
// snapshot, and each closed interval's cumulative sample, is what counting
// every flow anew at that moment gives.
TEST(HttpMultiTotalsTest, AServersCountersAreThoseOfCountingEveryFlowAnew)
{
    ServedFlows s(kFlowsLossyPpm);
    std::size_t compared = 0;
    const auto countedAnew = [&](const MultiCounters& counters) {
        const long long at = Of(counters, Id::Timestamp);
        SCOPED_TRACE(at);
        EXPECT_EQ(Differences(counters, s.TotalAt(at, true)), "");
        ++compared;
    };
    // Also within the closing exchange of the second flow, which ended at 2 s
    // (its server's last segments leave and arrive a few one-way trips later).
    EndingFlowsRead(
        s, {500'000, 1'700'000, 2'001'500, 2'002'000, 2'002'500, 3'200'000, 6'900'000, 9'100'000, 13'400'000}, [&] {
            countedAnew(s.Served(*s.setup));
            for (const MultiCounters& sample : s.setup->send<MultiServer::Results::GetHistory>(s.serving).cumulative) {
                countedAnew(sample);
            }
        });
    EXPECT_EQ(compared, 9u + 13u);
    const std::size_t kept = s.server.withState([&](SimState& state) {
        std::size_t flows = 0;
        for (const ServedFlow& served : state.objects().get<HttpMultiServerObject>(s.serving).flows) {
            flows += served.settledFromNs ? 1 : 0;
        }
        return flows;
    });
    EXPECT_GE(kept, 10u) << "the flows that ended were not kept";
}

} // namespace
} // namespace sim
