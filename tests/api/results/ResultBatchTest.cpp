#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/results/StreamResultSnapshot.h"
#include "communication/commands/StreamResults.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

constexpr int kStreamsPerServer = 50;

// One simulated server with its port and streams, each stream with a snapshot.
struct ServerWithSnapshots : SimFixture {
    explicit ServerWithSnapshots(sim::Profile profile)
        : SimFixture({.server = ManualClockConfig(profile),
                      .connect = Connect::StandIn,
                      .ports = {"nontrunk-1"},
                      .streams = kStreamsPerServer})
    {
        for (const ChildObject<Stream>& stream : streams) {
            snapshots.push_back(stream.Get()->ResultGet());
        }
        sim.clearJournal();
    }

    std::vector<AbstractRefreshableResult*> snapshots;
};

// The root's bulk refresh: every server's groups go out before any reply is taken.
void RefreshAll(const std::vector<ServerWithSnapshots*>& servers)
{
    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    for (ServerWithSnapshots* s : servers) {
        for (auto& result : Detail::RefreshResults(s->connection->client, s->snapshots)) {
            pending.push_back(result);
        }
    }
    for (auto& result : pending) {
        result->AcceptResults();
    }
}

TEST(ResultBatchTest, HundredSnapshotsOnTwoServersCostOneRequestPerServer)
{
    struct Row {
        const char* name;
        sim::Profile profile;
        std::size_t batched;
        std::size_t single;
    };
    for (const Row& row : {Row{"server with the batched command", sim::Profile::Modern, 1, 0},
                           Row{"server without it", sim::Profile::Legacy, 0, kStreamsPerServer}}) {
        SCOPED_TRACE(row.name);
        ServerWithSnapshots first(row.profile);
        ServerWithSnapshots second(row.profile);
        first.sim.advanceClock(5 * kMs);
        second.sim.advanceClock(7 * kMs);
        RefreshAll({&first, &second});
        first.Sync();
        second.Sync();

        for (ServerWithSnapshots* s : {&first, &second}) {
            EXPECT_EQ(s->journal().count<Wire::Batch<Wire::Bound<Wire::Stream::GetCounters>>>(), row.batched);
            EXPECT_EQ(s->journal().count<Wire::Stream::GetCounters>(), row.single);
            const long long now = s->sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
            for (AbstractRefreshableResult* object : s->snapshots) {
                EXPECT_EQ(dynamic_cast<StreamResultSnapshot*>(object)->RefreshTimestampGet(), now);
            }
        }
    }
}

} // namespace
} // namespace API::Testing
