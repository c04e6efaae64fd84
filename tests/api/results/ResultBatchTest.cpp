/*
 * Checks how many commands a bulk refresh of result snapshots costs, and what the snapshots hold
 * after good and bad batched replies. The first two tests empty the journals of two simulated
 * servers, move their clocks by different amounts, refresh, then compare the journalled commands
 * and the snapshots' timestamps with each server's own clock. The last two plant a canned batch
 * reply on one server and look at which snapshots took it over. Journals have to be cleared after
 * set-up and before the refresh, or the counts would include set-up traffic.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "api/results/StreamResultSnapshot.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/StreamResults.h"
#include "rpc/Exception.h"
#include "rpc/TreeFromText.h"
#include "tests/support/OwnRoot.h"
#include "tests/support/SimConfigs.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Testing::TreeFromText;

// Also sets the length of the canned replies below, which carry one record per snapshot; the
// record altered at index 7 needs it to stay above 7.
constexpr int kStreamsPerServer = 50;

// One simulated server with its port and streams, each stream with a snapshot.
struct ServerWithSnapshots : SimFixture {
    // ResultGet is called for every stream before the journal is cleared, so what a test later
    // counts comes from its own refresh.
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

    // In stream order, which lets a test match a record's index in a batch reply to snapshots[n].
    // The pointers are not deleted here.
    std::vector<AbstractRefreshableResult*> snapshots;
};

// The root's bulk refresh: every server's groups go out before any reply is taken.
void RefreshAll(const std::vector<ServerWithSnapshots*>& servers)
{
    // Holds shared ownership of the results, since the container returned by each RefreshResults
    // call is gone once its inner loop ends.
    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    for (ServerWithSnapshots* s : servers) {
        for (auto& result : Detail::RefreshResults(s->connection->client, s->snapshots)) {
            pending.push_back(result);
        }
    }
    // An exception from AcceptResults leaves this loop at once, so results later in the list are
    // not accepted. The malformed-reply tests rely on it reaching them.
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
    // With 50 snapshots per server, the Modern row expects 1 batch command and 0 single ones, the
    // Legacy row 0 batches and 50 single ones. Both rows must leave the snapshots equally up to
    // date.
    for (const Row& row : {Row{"server with the batched command", sim::Profile::Modern, 1, 0},
                           Row{"server without it", sim::Profile::Legacy, 0, kStreamsPerServer}}) {
        SCOPED_TRACE(row.name);
        ServerWithSnapshots first(row.profile);
        ServerWithSnapshots second(row.profile);
        // The unequal steps of 5 ms and 7 ms keep two servers that start alike apart, so a
        // snapshot stamped with the other server's time fails the check below.
        first.sim.advanceClock(5 * kMs);
        second.sim.advanceClock(7 * kMs);
        RefreshAll({&first, &second});
        first.Sync();
        second.Sync();

        for (ServerWithSnapshots* s : {&first, &second}) {
            EXPECT_EQ(s->journal().count<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>(), row.batched);
            EXPECT_EQ(s->journal().count<Wire::Stream::Results::GetCounters>(), row.single);
            // The clock is not advanced between the refresh and this reading, so the timestamps
            // can be compared for exact equality instead of within a tolerance.
            const long long now = s->sim.withState([](sim::SimState& state) { return state.clock().nowNs(); });
            for (AbstractRefreshableResult* object : s->snapshots) {
                EXPECT_EQ(dynamic_cast<StreamResultSnapshot*>(object)->RefreshTimestampGet(), now);
            }
        }
    }
}

TEST(ResultBatchTest, StreamAndPortResultsOfTwoServersMixedInOneCallCostOneBatchPerServerAndClass)
{
    sim::SimServer first(ManualClockConfig(sim::Profile::Modern));
    sim::SimServer second(ManualClockConfig(sim::Profile::Modern));
    // Declared after both simulators and therefore destroyed before them, so the servers still
    // exist while the root is torn down.
    Root root;
    BurstmillServer* a = root->ServerAdd(first.host(), first.port());
    BurstmillServer* b = root->ServerAdd(second.host(), second.port());
    BurstmillPort* portA = a->PortCreate("nontrunk-1");
    BurstmillPort* portB = b->PortCreate("nontrunk-1");
    std::vector<StreamResultSnapshot*> streamsA{portA->TxStreamAdd()->ResultGet(), portA->TxStreamAdd()->ResultGet()};
    std::vector<StreamResultSnapshot*> streamsB{portB->TxStreamAdd()->ResultGet(), portB->TxStreamAdd()->ResultGet()};
    BurstmillPortResultSnapshot* resultA = portA->ResultGet();
    BurstmillPortResultSnapshot* resultB = portB->ResultGet();
    first.advanceClock(5 * kMs);
    second.advanceClock(7 * kMs);
    first.clearJournal();
    second.clearJournal();

    // No two neighbours in this list share both server and class. Grouping only adjacent objects
    // would give six requests; grouping over the whole list gives four, a stream batch and a port
    // batch for each server.
    root->ResultsRefresh({streamsB[1], resultA, streamsA[0], resultB, streamsB[0], streamsA[1]});

    // The streams and port are paired with the simulator they belong to, so counts and timestamps
    // are judged per server and not as totals that could hide an uneven split.
    for (auto [sim, streams, port] : {std::tuple{&first, streamsA, resultA}, std::tuple{&second, streamsB, resultB}}) {
        SCOPED_TRACE(sim == &first ? "first server" : "second server");
        const Journal journal(sim->journal());
        EXPECT_EQ(journal.count<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>(), 1u);
        EXPECT_EQ(journal.count<Wire::Batch<Wire::Bound<Wire::Port::Results::GetCounters>>>(), 1u);
        EXPECT_EQ(journal.count<Wire::Stream::Results::GetCounters>(), 0u);
        const long long now = sim->withState([](sim::SimState& state) { return state.clock().nowNs(); });
        for (StreamResultSnapshot* stream : streams) {
            EXPECT_EQ(stream->RefreshTimestampGet(), now);
        }
        EXPECT_EQ(port->RefreshTimestampGet(), now);
    }
}

TEST(ResultBatchTest, AMalformedRecordAmongGoodOnesUpdatesNothing)
{
    ServerWithSnapshots s(sim::Profile::Modern);
    // The first snapshot's timestamp stands for all 50, as none has been refreshed yet; the final
    // loop holds every snapshot to it.
    const long long before = dynamic_cast<StreamResultSnapshot*>(s.snapshots[0])->RefreshTimestampGet();
    s.sim.advanceClock(5 * kMs);
    // 49 complete records plus the short one make 50, matching the number of snapshots, so the
    // reply is not refused for its length. Each good record carries timestamp 9, followed by a
    // list of ids and a list of values.
    std::vector<RecursiveAttribute> records(kStreamsPerServer - 1,
                                            TreeFromText("list[i64[9], list[i32[100], i64[1]]]"));
    // The last record lacks its counters.
    records.push_back(TreeFromText("list[i64[9]]"));
    // The fault is keyed by the batch command's wire name, so the canned reply answers the batched
    // refresh. The records are moved into it and the vector must not be read afterwards.
    s.sim.addFault(sim::Fault::Code(WireName<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>(), 100,
                                    RecursiveAttribute(std::move(records))));

    EXPECT_THROW(RefreshAll({&s}), Korbalux::RPC::ClientErrors::MalformedReply);

    // The bad record comes last, so code that stored records while still checking them would
    // already have stamped 49 snapshots with 9 and would fail here.
    for (AbstractRefreshableResult* object : s.snapshots) {
        EXPECT_EQ(dynamic_cast<StreamResultSnapshot*>(object)->RefreshTimestampGet(), before);
    }
}

// A record that cannot be true is refused once the sound ones were kept, and the
// error names the batch, the record and the object it concerns.
TEST(ResultBatchTest, AnImpossibleRecordAmongGoodOnesIsRefusedAndTheGoodOnesKept)
{
    ServerWithSnapshots s(sim::Profile::Modern);
    const long long before = dynamic_cast<StreamResultSnapshot*>(s.snapshots[0])->RefreshTimestampGet();
    const std::string batch = WireName<Wire::Batch<Wire::Bound<Wire::Stream::Results::GetCounters>>>();
    std::vector<RecursiveAttribute> records(kStreamsPerServer,
                                            TreeFromText("list[i64[9], list[i32[100, 110], i64[1, 64]]]"));
    // Well formed like its neighbours, with two ids and two values, but the value paired with id
    // 110 is negative. That separates this case from the structural error in the test above.
    records[7] = TreeFromText("list[i64[9], list[i32[100, 110], i64[1, -64]]]");
    s.sim.addFault(sim::Fault::Code(batch, 100, RecursiveAttribute(std::move(records))));
    // A try block is used because the message is compared as well as the type; reaching
    // ADD_FAILURE means the reply was taken without an error.
    try {
        RefreshAll({&s});
        ADD_FAILURE() << "accepted";
    } catch (const Korbalux::RPC::ClientErrors::MalformedReply& error) {
        EXPECT_EQ(error.getMessage(), "Malformed reply to " + batch +
                                          ": record 7 (StreamResultSnapshot of a Stream): ByteCount -64, negative");
    }
    // The expected 9 is the timestamp inside the canned records, not the simulator's clock.
    // Records after index 7 must be stored too, so handling may not stop at the refused one.
    for (std::size_t n = 0; n < s.snapshots.size(); ++n) {
        EXPECT_EQ(dynamic_cast<StreamResultSnapshot*>(s.snapshots[n])->RefreshTimestampGet(), n == 7 ? before : 9) << n;
    }
}

} // namespace
} // namespace API::Testing
