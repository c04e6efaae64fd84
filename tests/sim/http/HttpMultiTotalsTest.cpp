// A multi-session server's totals: what a flow carried stays counted once the
// flow goes, however it goes; the server tells when it ran; a total added up
// in turns, whatever happens between them, is the one of its moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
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

// Twelve lossy flows ending one after another, the sixth destroyed at 4.4 s
// (`destroying` called just before); at each of `readsUs` (in order), `read`
// reads.
void EndingFlowsRead(ServedFlows& s, const std::vector<long long>& readsUs, const std::function<void()>& read,
                     const std::function<void(const RemoteId&)>& destroying = {})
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
            if (destroying) {
                destroying(flows[5]);
            }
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
    // The destroyed flow is held here, so that it can be counted anew at
    // every moment: the server folds a flow that went only where nothing
    // else holds it.
    std::shared_ptr<const HttpFlow> destroyed;
    // Also within the closing exchange of the second flow, which ended at 2 s
    // (its server's last segments leave and arrive a few one-way trips later).
    EndingFlowsRead(
        s, {500'000, 1'700'000, 2'001'500, 2'002'000, 2'002'500, 3'200'000, 6'900'000, 9'100'000, 13'400'000},
        [&] {
            countedAnew(s.Served(*s.setup));
            for (const MultiCounters& sample : s.setup->send<MultiServer::Results::GetHistory>(s.serving).cumulative) {
                countedAnew(sample);
            }
        },
        [&](const RemoteId& flow) {
            destroyed = s.server.withState(
                [&](SimState& state) { return state.objects().get<HttpMultiClientObject>(flow).flow; });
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

namespace sim {
namespace {

using namespace sim::testing;

// The history's samples as the wire lists them, by time stamp.
std::vector<std::pair<long long, MultiCounters>> Cumulative(ServedFlows& s)
{
    std::vector<std::pair<long long, MultiCounters>> samples;
    for (const MultiCounters& sample : s.setup->send<MultiServer::Results::GetHistory>(s.serving).cumulative) {
        samples.emplace_back(Of(sample, Id::Timestamp), sample);
    }
    return samples;
}

// Two servers alike, each with eight lossy flows ending one after another;
// the flows of one are removed half a second after they end. Read every
// second, both answer the same, snapshots and histories; the one whose flows
// went keeps none of them, and once its interval changes its history still
// answers, each interval it lists one the other lists alike.
TEST(HttpMultiTotalsTest, AServerLetsGoOfTheFlowsThatWentAndReadsAsIfItHadKeptThem)
{
    constexpr int kFlows = 8;
    ServedFlows removing(kFlowsLossyPpm);
    ServedFlows keeping(kFlowsLossyPpm);
    const std::vector<RemoteId> gone = removing.FlowsEndingOneAfterAnother(kFlows);
    keeping.FlowsEndingOneAfterAnother(kFlows);
    for (ServedFlows* s : {&removing, &keeping}) {
        Cumulative(*s);
    }
    for (int second = 1; second <= kFlows + 2; ++second) {
        SCOPED_TRACE(second);
        for (ServedFlows* s : {&removing, &keeping}) {
            s->server.advanceClock(second == 1 ? 1'500 * kFlowsMs : kFlowsSecondNs);
        }
        if (second <= kFlows) {
            // Flow n ends at n + 1 s.
            removing.setup->send<MultiClient::Destroy>(gone[second - 1]);
        }
        EXPECT_EQ(Differences(removing.Served(*removing.setup), keeping.Served(*keeping.setup)), "");
        EXPECT_EQ(Cumulative(removing), Cumulative(keeping));
    }
    const auto kept = [](ServedFlows& s) {
        return s.server.withState([&](SimState& state) {
            const HttpMultiServerObject& server = state.objects().get<HttpMultiServerObject>(s.serving);
            return std::make_pair(server.flows.size(), server.folded.count);
        });
    };
    EXPECT_EQ(kept(removing), std::make_pair(std::size_t{0}, static_cast<long long>(kFlows)));
    EXPECT_EQ(kept(keeping), std::make_pair(static_cast<std::size_t>(kFlows), 0LL));

    for (ServedFlows* s : {&removing, &keeping}) {
        s->setup->send<MultiServer::Sampling::SetInterval>(s->serving, 500 * kFlowsMs);
        s->server.advanceClock(3 * kFlowsSecondNs);
    }
    const std::vector<std::pair<long long, MultiCounters>> all = Cumulative(keeping);
    const std::vector<std::pair<long long, MultiCounters>> listed = Cumulative(removing);
    ASSERT_LE(listed.size(), all.size());
    EXPECT_FALSE(listed.empty());
    EXPECT_TRUE(std::equal(listed.rbegin(), listed.rend(), all.rbegin()));
}

// A server nobody reads, its history's buffer two intervals of 100 ms, and a
// twin whose flows stay: each of forty short flows removed 10 ms after it
// began, once it ended. The server keeps no flow that went before its
// buffer, and once read answers what its twin does.
TEST(HttpMultiTotalsTest, AServerNobodyReadsKeepsNoFlowThatWentBeforeItsHistorysBuffer)
{
    constexpr int kFlows = 40;
    ServedFlows removing;
    ServedFlows keeping;
    for (ServedFlows* s : {&removing, &keeping}) {
        s->setup->send<MultiServer::Sampling::SetInterval>(s->serving, 100 * kFlowsMs);
        s->setup->send<MultiServer::Sampling::SetBufferLength>(s->serving, 2LL);
    }
    const RemoteId removingHost = removing.Host(*removing.setup, "10.0.0.1");
    const RemoteId keepingHost = keeping.Host(*keeping.setup, "10.0.0.1");
    for (int flow = 0; flow < kFlows; ++flow) {
        const RemoteId gone = removing.Flow(*removing.setup, removingHost, 10'000, 1);
        keeping.Flow(*keeping.setup, keepingHost, 10'000, 1);
        for (ServedFlows* s : {&removing, &keeping}) {
            s->server.advanceClock(10 * kFlowsMs);
        }
        removing.setup->send<MultiClient::Destroy>(gone);
    }
    // 400 ms of flows; the buffer holds the last 200 ms at most.
    const std::size_t held = removing.server.withState(
        [&](SimState& state) { return state.objects().get<HttpMultiServerObject>(removing.serving).flows.size(); });
    EXPECT_LE(held, 3u * kFlows / 4);
    EXPECT_EQ(Differences(removing.Served(*removing.setup), keeping.Served(*keeping.setup)), "");
    EXPECT_EQ(Cumulative(removing), Cumulative(keeping));
}

// A server's total in turns at a moment, while between its runs another read
// lets go of a flow that went: the same total as one call gives.
TEST(HttpMultiTotalsTest, ATotalInTurnsIsTheOneOfItsMomentThoughFlowsAreFoldedBetweenItsRuns)
{
    ServedFlows s(kFlowsLossyPpm);
    const std::vector<RemoteId> flows = s.FlowsEndingOneAfterAnother(6);
    // The first flow ended at 1 s: read twice since, the server knows from
    // when on nothing changes its count.
    s.server.advanceClock(3 * kFlowsSecondNs);
    s.Served(*s.setup);
    s.server.advanceClock(kFlowsSecondNs);
    s.Served(*s.setup);
    s.server.advanceClock(2 * kFlowsSecondNs);
    const long long at = s.server.clockNs();
    const MultiCounters expected = s.TotalAt(at);
    // As a read in progress holds its moment.
    const std::shared_ptr<void> held =
        s.server.withState([&](SimState& state) { return state.family<HeldTotalMoments>().hold(at); });

    const std::vector<std::function<void()>> between = {
        [&] { s.setup->send<MultiClient::Destroy>(flows[0]); },
        [&] { s.server.advanceClock(kFlowsSecondNs); },
        // Its history, read first, holds every boundary up to the present.
        [&] { s.setup->send<MultiServer::Results::GetHistory>(s.serving); },
    };
    TotalProgress progress;
    std::size_t calls = 0;
    for (bool done = false; !done; ++calls) {
        ASSERT_LT(calls, 100u) << "the total makes no progress";
        const std::optional<MultiCounters> total =
            s.server.withState([&](SimState& state) -> std::optional<MultiCounters> {
                TurnBudget smallest(1);
                try {
                    return ServerTotalAt(state, state.objects().get<HttpMultiServerObject>(s.serving), at, smallest,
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
    EXPECT_EQ(s.server.withState(
                  [&](SimState& state) { return state.objects().get<HttpMultiServerObject>(s.serving).folded.count; }),
              1);
}

} // namespace
} // namespace sim
