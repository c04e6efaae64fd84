#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/results/StreamResultSnapshot.h"
#include "tests/api/results/TxResultTestSupport.h"

namespace API::Testing {
namespace {

constexpr int kStreamsPerServer = 50;

// One simulated server with its port and streams, each stream with a snapshot.
struct ServerWithSnapshots {
    explicit ServerWithSnapshots(sim::Profile profile)
        : server(ManualClockConfig(profile)), connection(server)
    {
        connection.discovery.Update();
        port = connection.discovery.InterfaceGetByName("nontrunk-1")->PortCreate();
        for (int i = 0; i < kStreamsPerServer; ++i) {
            streams.push_back(MakeChildObject<Stream>(*port));
            snapshots.push_back(streams.back().Get()->ResultGet());
        }
        server.clearJournal();
    }

    std::size_t CountOf(const std::string& command) { return Requests(server, command).size(); }

    sim::SimServer server;
    SimConnection connection;
    BurstmillPort* port = nullptr;
    std::vector<ChildObject<Stream>> streams;
    std::vector<AbstractRefreshableResult*> snapshots;
};

// The root's bulk refresh: every server's groups go out before any reply is taken.
void RefreshAll(const std::vector<ServerWithSnapshots*>& servers)
{
    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    for (ServerWithSnapshots* s : servers) {
        for (auto& result : Detail::RefreshResults(s->connection.client, s->snapshots)) {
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
        first.server.advanceClock(5 * kMs);
        second.server.advanceClock(7 * kMs);
        RefreshAll({&first, &second});
        first.connection.Sync();
        second.connection.Sync();

        for (ServerWithSnapshots* s : {&first, &second}) {
            EXPECT_EQ(s->CountOf("Stream.GetCounters/Batch"), row.batched);
            EXPECT_EQ(s->CountOf("Stream.GetCounters"), row.single);
            const long long now = s->server.withState([](sim::SimState& state) { return state.clock().nowNs(); });
            for (AbstractRefreshableResult* object : s->snapshots) {
                EXPECT_EQ(dynamic_cast<StreamResultSnapshot*>(object)->RefreshTimestampGet(), now);
            }
        }
    }
}

} // namespace
} // namespace API::Testing
