/*
 * Checks the root object that holds the server connections: adding and removing servers, telling
 * an unreachable server from an incompatible one, starting and stopping ports across servers,
 * refreshing results in batches, and teardown. The tests use roots of their own; the process-wide
 * root, which can be destroyed only once, is touched only in a child process. Simulators, with
 * faults set where needed, play the server, and their journals show what arrived on which
 * connection. A small result command defined here lets the refresh test see which object received
 * which record.
 */
#include "api/server/Burstmill.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/CommunicationCompatibility.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ScheduleGroup.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/Fault.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/Journal.h"
#include "tests/support/OwnRoot.h"

// A result command of this test's own, served by the simulator with its batched
// form: the record is the id it was asked for, so a test sees who got what.
namespace Korbalux::Communication::RootTest {
struct Record {
    long long askedFor = 0;
};
// Pack and Unpack must name the same members in the same order. They stand in the namespace of
// Record, where argument-dependent lookup finds them.
inline RPC::RecursiveAttribute Pack(const Record& record) { return RPC::Pack(std::tie(record.askedFor)); }
inline void Unpack(const RPC::RecursiveAttribute& in, Record& record)
{
    RPC::UnpackStruct(in, std::tie(record.askedFor));
}

// Takes one id and returns one Record; the client uses this type to send the command and to unpack
// its reply.
struct GetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Record;
};
} // namespace Korbalux::Communication::RootTest

namespace API {
namespace {

using Korbalux::RPC::RemoteId;
namespace RootTest = Korbalux::Communication::RootTest;
using BurstmillTesting::ClosedPort;
using BurstmillTesting::Ids;
using BurstmillTesting::WireName;
using Testing::Root;
namespace Wire = Korbalux::Communication;

// The simulator registers the command under this text while the client sends it by the type
// GetCounters, so the two names must be changed together.
constexpr const char* kCounters = "RootTest.GetCounters";
// The batched form has a name of its own, which the fault and the journal search have to use.
constexpr const char* kCountersBatch = "RootTest.GetCounters/Batch";

sim::SimConfig WithResults(sim::SimConfig config = {})
{
    // The handler sends back the id it was given: a request for id 11 returns a record holding 11.
    config.extraCommands.push_back([](sim::CommandTable& table) {
        table.addBatched(kCounters,
                         [](sim::CommandContext&, const RemoteId& id) { return RootTest::Record{id.asInt64()}; });
    });
    return config;
}

// The simulator keeps one journal for all its connections, so the result can mix requests of
// several clients; compare the connection field to tell them apart.
std::vector<sim::JournalEntry> Requests(sim::SimServer& sim, const std::string& command)
{
    std::vector<sim::JournalEntry> found;
    for (sim::JournalEntry& entry : sim.journal()) {
        if (entry.command == command) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

sim::SimConfig WithProbePort()
{
    sim::SimConfig config;
    // Port 0 lets the system choose a free port; the tests read the real number back with
    // probePort().
    config.probePort = 0;
    return config;
}

TEST(BurstmillTest, ServerAddConnectsDiscoversAndListsTheServer)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* server = root->ServerAdd(sim.host(), sim.port());

    EXPECT_EQ(root->ServerCount(), 1);
    EXPECT_EQ(root->ServerGet(), std::vector<BurstmillServer*>{server});
    EXPECT_EQ(server->HostGet(), sim.host());
    // This is discovery order, trunk before non-trunk, which also decides the order of ports in
    // requests that cover all of a server's ports.
    EXPECT_EQ(server->InterfaceNamesGet(),
              (std::vector<std::string>{"trunk-1-1", "trunk-1-2", "nontrunk-1", "nontrunk-2"}));
    EXPECT_EQ(root->APIVersionGet(), "2.21.0");
}

TEST(BurstmillTest, ARefusedConnectionIsUnreachableWithoutAskingTheOldServerPort)
{
    sim::SimServer oldServer(WithProbePort());
    // For as long as this object lives, the check for an old server goes to a port that does
    // answer, so a needless check would change the exception below.
    const Detail::ScopedServer1xPort probe(*oldServer.probePort());
    const std::uint16_t port = ClosedPort();
    Root root;

    try {
        root->ServerAdd("127.0.0.1", port, 2000000000LL);
        FAIL() << "connected to a closed port";
    } catch (const BurstmillServerUnreachable& error) {
        // Had the old port been probed, this would be BurstmillServerIncompatible.
        EXPECT_EQ(error.GetAdditionalInfo(), "127.0.0.1:" + std::to_string(port));
    }
    EXPECT_EQ(root->ServerCount(), 0);
}

TEST(BurstmillTest, AConnectionDroppedBeforeTheCommandListIsIncompatibleWhenTheOldPortAnswers)
{
    sim::SimServer sim(WithProbePort());
    // Both attempts below must lose their connection, so the fault stays in force instead of
    // ending after one use.
    sim.addFault(sim::Fault::Close("RPC.Server.GetCommands").times(sim::kUntilCleared));
    Root root;

    {
        // The old port answers, so the dropped connection is taken for an old server; the error
        // then names the host without a port.
        const Detail::ScopedServer1xPort probe(*sim.probePort());
        try {
            root->ServerAdd(sim.host(), sim.port());
            FAIL() << "set-up succeeded";
        } catch (const BurstmillServerIncompatible& error) {
            EXPECT_EQ(error.GetAdditionalInfo(), sim.host());
        }
    }
    {
        // The same dropped connection, but now nothing answers on the old port: the server counts
        // as unreachable, and the error names host and port.
        const Detail::ScopedServer1xPort probe(ClosedPort());
        try {
            root->ServerAdd(sim.host(), sim.port());
            FAIL() << "set-up succeeded";
        } catch (const BurstmillServerUnreachable& error) {
            EXPECT_EQ(error.GetAdditionalInfo(), sim.host() + ":" + std::to_string(sim.port()));
        }
    }
    EXPECT_EQ(root->ServerCount(), 0);
}

TEST(BurstmillTest, APeerThatNeverListsItsCommandsIsGivenUpAfterTheTimeLimit)
{
    sim::SimServer sim;
    // The connection stays open and only the reply is missing, so nothing but the time limit can
    // end the set-up.
    sim.addFault(sim::Fault::NoReply("RPC.Server.GetCommands"));
    const Detail::ScopedServer1xPort probe(ClosedPort());
    Root root;

    // Half a second waits one second; were it rounded down to zero, the client
    // would wait its 10 s default.
    EXPECT_THROW(root->ServerAdd(sim.host(), sim.port(), 500000000LL), BurstmillServerUnreachable);
    EXPECT_EQ(root->ServerCount(), 0);
}

TEST(BurstmillTest, AnUnresolvableHostIsUnreachable)
{
    Root root;
    try {
        // Names under .invalid are reserved and never resolve, so the result does not depend on
        // the network the test runs in.
        root->ServerAdd("no-such-host.invalid", 9002, 1000000000LL);
        FAIL() << "resolved an .invalid name";
    } catch (const BurstmillServerUnreachable& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "no-such-host.invalid:9002");
    }
}

TEST(BurstmillTest, APortOutsideTheTcpRangeIsRefusedBeforeConnecting)
{
    sim::SimServer sim;
    Root root;
    // 74538 would reach 9002 once cut to 16 bits.
    for (const int port : {0, -1, 65536, 74538, sim.port() + 65536}) {
        SCOPED_TRACE(port);
        // The last value, cut to 16 bits, is the simulator's own port: without the range check
        // that call would connect, and the connection would show up below.
        EXPECT_THROW(root->ServerAdd(sim.host(), port), ConfigError);
    }
    EXPECT_TRUE(sim.connectionIds().empty());
    EXPECT_EQ(root->ServerCount(), 0);
}

TEST(BurstmillTest, AFailedDiscoveryIsTranslatedAndLeavesNoServer)
{
    sim::SimServer sim;
    // The connection is already up when this error arrives, so the set-up has to undo a working
    // connection, not just report a failed one.
    sim.addFault(
        sim::Fault::Throw(WireName<Wire::Server::GetInterfaces>(), {"DomainError", "ConfigError"}, "no interfaces"));
    Root root;

    try {
        root->ServerAdd(sim.host(), sim.port());
        FAIL() << "discovery error swallowed";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.GetAdditionalInfo(), "no interfaces");
        EXPECT_EQ(error.GetServer(), sim.host());
    }
    EXPECT_EQ(root->ServerCount(), 0);
    // The server being absent from the list is not enough; its connection must be closed too.
    EXPECT_TRUE(sim.waitUntilClosed(sim.connectionIds().back(), BurstmillTesting::kPatience));
}

TEST(BurstmillTest, ServerRemoveDropsOnlyThatConnectionAndKeepsTheOrder)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* a = root->ServerAdd(sim.host(), sim.port());
    BurstmillServer* b = root->ServerAdd(sim.host(), sim.port());
    BurstmillServer* c = root->ServerAdd(sim.host(), sim.port());
    // The connections were made one after another, so index 1 is that of b.
    const std::vector<std::uint64_t> connections = sim.connectionIds();

    root->ServerRemove(*b);
    EXPECT_EQ(root->ServerGet(), (std::vector<BurstmillServer*>{a, c}));
    EXPECT_TRUE(sim.waitUntilClosed(connections[1], BurstmillTesting::kPatience));

    root->ServerRemoveAll();
    EXPECT_EQ(root->ServerCount(), 0);
    // Removing all servers from an empty root must do nothing and not throw.
    root->ServerRemoveAll();
}

TEST(BurstmillTest, TeardownFinalisesServersInAddOrderBeforeScheduleGroups)
{
    sim::SimServer sim;
    // Held in an optional so that the root can be destroyed in the middle of the test while the
    // simulator lives on to record the requests.
    std::optional<Root> root(std::in_place);
    BurstmillServer* a = (*root)->ServerAdd(sim.host(), sim.port());
    BurstmillServer* b = (*root)->ServerAdd(sim.host(), sim.port());
    // B's port is created first, so creation order cannot pass for add order.
    const RemoteId portOfB = b->PortCreate("nontrunk-1")->getRemoteId();
    const RemoteId portOfA = a->PortCreate("nontrunk-2")->getRemoteId();
    // The proxy outlives the root and shows by turning null that the schedule group was destroyed
    // with it.
    proxy::Proxy<ScheduleGroup> group((*root)->ScheduleGroupCreate());
    const std::vector<std::uint64_t> connections = sim.connectionIds();

    root.reset();
    // The destroys are sent without waiting for replies: read the journal only
    // once the simulator has seen both connections end.
    for (const std::uint64_t connection : connections) {
        ASSERT_TRUE(sim.waitUntilClosed(connection, BurstmillTesting::kPatience));
    }

    const std::vector<sim::JournalEntry> destroys = Requests(sim, WireName<Wire::Port::Destroy>());
    ASSERT_EQ(destroys.size(), 2u);
    // The port of a comes first because a was added first, although the port of b was created
    // before it.
    EXPECT_EQ(Ids(destroys[0]), std::vector<RemoteId>{portOfA});
    EXPECT_EQ(Ids(destroys[1]), std::vector<RemoteId>{portOfB});
    EXPECT_TRUE(group.IsNull());
}

TEST(BurstmillTest, PortsStartSendsOneRequestPerServerWithOnlyItsPortsInInputOrder)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* a = root->ServerAdd(sim.host(), sim.port());
    BurstmillServer* b = root->ServerAdd(sim.host(), sim.port());
    const std::vector<std::uint64_t> connections = sim.connectionIds();
    BurstmillPort* b1 = b->PortCreate("nontrunk-1");
    BurstmillPort* a1 = a->PortCreate("nontrunk-1");
    BurstmillPort* b2 = b->PortCreate("trunk-1-1");

    // An empty list sends nothing at all, even though two servers are connected.
    root->PortsStart({});
    EXPECT_TRUE(Requests(sim, WireName<Wire::Server::StartPorts>()).empty());

    // The list is split by server: a receives a1, and b receives b1, b2, b1 with the input order
    // and the repeated port kept.
    root->PortsStart({b1, a1, b2, b1});
    const std::vector<sim::JournalEntry> starts = Requests(sim, WireName<Wire::Server::StartPorts>());
    ASSERT_EQ(starts.size(), 2u);
    // Servers in add order, whatever the input order.
    EXPECT_EQ(starts[0].connection, connections[0]);
    EXPECT_EQ(Ids(starts[0]), std::vector<RemoteId>{a1->getRemoteId()});
    EXPECT_EQ(starts[1].connection, connections[1]);
    EXPECT_EQ(Ids(starts[1]), (std::vector<RemoteId>{b1->getRemoteId(), b2->getRemoteId(), b1->getRemoteId()}));

    root->PortsStopAll();
    const std::vector<sim::JournalEntry> stops = Requests(sim, WireName<Wire::Server::StopPorts>());
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(Ids(stops[0]), std::vector<RemoteId>{a1->getRemoteId()});
    // Each server's own ports by interface in discovery order: trunk before non-trunk.
    EXPECT_EQ(Ids(stops[1]), (std::vector<RemoteId>{b2->getRemoteId(), b1->getRemoteId()}));
}

// A result below a server, refreshed through the simulator's test command.
class CounterResult : public AbstractRefreshableResult,
                      private RefreshableResultImpl<CounterResult, RootTest::GetCounters>,
                      public Korbalux::RPC::ClientObject<CounterResult>,
                      public proxy::Proxiable<CounterResult> {
public:
    // The id is supplied by the test and stands for nothing on the server; since the command
    // returns the id it was asked for, any number will do.
    CounterResult(BurstmillServer& server, long long id)
        : AbstractRefreshableResult(server, "CounterResult", server.getClient()),
          Korbalux::RPC::ClientObject<CounterResult>(server.getClient(), RemoteId(id))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
    // The path for a single refresh: it sends one request and waits for the reply. A batched
    // refresh uses AppendToBatch instead, and both end in AcceptResult.
    void RefreshImpl() override { AcceptResult(getClient().send<RootTest::GetCounters>(getRemoteId())); }

    // Stays at -1 until a record arrives; the test uses no such id, so a result that was never
    // refreshed is noticed.
    long long value = -1;

private:
    // The base template calls the two private methods below, hence the friendship.
    friend class RefreshableResultImpl<CounterResult, RootTest::GetCounters>;
    // Adds only the id of this result to the batch shared by the results of one server.
    void AppendToBatch(BatchType& batch) { batch.append(getRemoteId()); }
    void AcceptResult(const RootTest::Record& record) { value = record.askedFor; }
};

TEST(BurstmillTest, ResultsRefreshSendsEveryBatchBeforeWaitingForAnyReply)
{
    sim::SimServer sim(WithResults());
    Root root;
    BurstmillServer* a = root->ServerAdd(sim.host(), sim.port());
    BurstmillServer* b = root->ServerAdd(sim.host(), sim.port());
    const std::vector<std::uint64_t> connections = sim.connectionIds();
    // Results of a have ids 11 and 12, that of b has 21, so a record given to the wrong object
    // shows up as a wrong value.
    ChildObject<CounterResult> a1(new CounterResult(*a, 11));
    ChildObject<CounterResult> b1(new CounterResult(*b, 21));
    ChildObject<CounterResult> a2(new CounterResult(*a, 12));
    // Replies leave only once both batches are held: a refresh that waited for
    // the first reply before sending the second would get the time-out error.
    sim.addFault(
        sim::Fault::Hold(kCountersBatch, 2, std::chrono::nanoseconds(BurstmillTesting::kPatience).count()).times(2));

    // The input starts with the result of b, yet the three results must end up in two batches, one
    // per connection: 11 and 12 for a, 21 for b.
    root->ResultsRefresh({b1.Get(), a1.Get(), a2.Get()});

    EXPECT_EQ(a1.Get()->value, 11);
    EXPECT_EQ(a2.Get()->value, 12);
    EXPECT_EQ(b1.Get()->value, 21);
    const std::vector<sim::JournalEntry> batches = Requests(sim, kCountersBatch);
    ASSERT_EQ(batches.size(), 2u);
    // Two connections: the order in which the server read them is not ours to fix.
    for (const sim::JournalEntry& batch : batches) {
        if (batch.connection == connections[0]) {
            EXPECT_EQ(Ids(batch), (std::vector<RemoteId>{RemoteId(11LL), RemoteId(12LL)}));
        } else {
            EXPECT_EQ(batch.connection, connections[1]);
            EXPECT_EQ(Ids(batch), std::vector<RemoteId>{RemoteId(21LL)});
        }
    }

    root->ResultsRefresh({});
    // The count is still the 2 of the first refresh, so an empty list sends no batch.
    EXPECT_EQ(Requests(sim, kCountersBatch).size(), 2u);
}

TEST(BurstmillTest, TheProcessRootIsGoneForGoodAfterDestroyInstance)
{
    // The process root can be destroyed once only: run in a child process.
    EXPECT_EXIT(
        {
            Burstmill& first = Burstmill::InstanceGet();
            if (&Burstmill::InstanceGet() != &first) {
                // The exit code tells the failures apart: 1 for two different instances, 2 for the
                // wrong message and 3 for no exception. Only 0 passes.
                std::exit(1);
            }
            Burstmill::DestroyInstance();
            Burstmill::DestroyInstance();
            try {
                // The second DestroyInstance above must be harmless, and this call has to throw
                // instead of building a new root.
                Burstmill::InstanceGet();
            } catch (const std::runtime_error& error) {
                std::exit(std::string(error.what()) == "BM Instance already destroyed." ? 0 : 2);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace API
