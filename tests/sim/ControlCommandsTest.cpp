// The "Sim.*" commands, driven over the wire as a test in another process would.

#include <chrono>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
using namespace std::chrono_literals;
using Korbalux::RPC::Pack;

// testControl is what adds the Sim.* commands. The manual clock moves only when told to, so tests
// can expect exact times such as kManualClockStartNs + 10.
SimConfig WithControl()
{
    SimConfig config;
    config.testControl = true;
    config.clock = ClockMode::Manual;
    return config;
}

// Fault parameters mix types within one list, such as a number beside a list, so the children are
// packed one by one and not as a vector of a single type.
RecursiveAttribute List(std::vector<RecursiveAttribute> children) { return RecursiveAttribute(std::move(children)); }

// Each test has its own server and a control client that sets up faults and reads state, while
// further clients play the program being served. The server is declared first because control
// connects to it while being initialized and has to be gone before it.
class ControlCommandsTest : public ::testing::Test {
protected:
    // The parameters are a list whose shape depends on the kind. With the default count of 1 a
    // fault is used up by one request, so a test can add one after another for the same command.
    void addFault(const std::string& command, const std::string& kind, RecursiveAttribute parameters, int count = 1,
                  int skip = 0)
    {
        Call(*control, "Sim.Fault.Add", command, kind, count, skip, std::move(parameters));
    }

    SimServer server{WithControl()};
    std::unique_ptr<Client> control = Connect(server);
};

TEST_F(ControlCommandsTest, ControlCommandsExistOnlyWhenAskedFor)
{
    EXPECT_TRUE(control->hasCommandImpl("Sim.Fault.Add"));
    // A default configuration leaves test control off, so the same names must be absent from this
    // server.
    SimServer plain;
    const auto client = Connect(plain);
    for (const char* command : {"Sim.Fault.Add", "Sim.Journal.Get", "Sim.Clock.Advance"}) {
        EXPECT_FALSE(client->hasCommandImpl(command)) << command;
    }
}

TEST_F(ControlCommandsTest, FaultsAddedOverTheWireTakeEffect)
{
    const auto client = Connect(server);
    // The exception fault takes a list of names and a message; the client sees the names in the
    // order given.
    addFault("Server.GetVersion", "exception",
             List({Pack(std::vector<std::string>{"DomainError", "ConfigError"}), Pack(std::string("no"))}));
    const Korbalux::RPC::Exception error = RemoteError(*client, "Server.GetVersion");
    EXPECT_EQ(Names(error), (std::vector<std::string>{"DomainError", "ConfigError"}));
    EXPECT_EQ(error.getMessage(), "no");

    // A result code the client does not expect surfaces as BadResultCode and not as a remote
    // exception.
    addFault("Server.GetVersion", "result-code", List({Pack(7), List({})}));
    EXPECT_THROW(Call<std::string>(*client, "Server.GetVersion"), Client::BadResultCode);

    addFault("Server.GetVersion", "hold", List({Pack(0), Pack(0LL)}));
    std::future<std::string> held = Send(*client, "Server.GetVersion", Arguments());
    // Requests of one connection are taken up in order, so this answer proves that the version
    // request is already held. Without it, the count asked for on the other connection could still
    // be 0.
    Call<long long>(*client, "Server.GetCurrentTimestamp");
    EXPECT_EQ(Call<int>(*control, "Sim.Hold.Count"), 1);
    EXPECT_EQ(Call<int>(*control, "Sim.Hold.Release"), 1);
    // Releasing lets the request go on to its ordinary answer; the hold only delays it.
    EXPECT_EQ(Decode<std::string>(held), "2.21.0");

    // Kept for last because the fault ends the connection, after which this client is of no more
    // use. How the call fails is left open.
    addFault("Server.GetVersion", "close", List({}));
    EXPECT_ANY_THROW(Call<std::string>(*client, "Server.GetVersion"));
}

TEST_F(ControlCommandsTest, AFaultOfUnknownKindOrBadShapeIsRefused)
{
    struct Row {
        const char* name;
        std::string kind;
        RecursiveAttribute parameters;
        int count;
    };
    // Each row has a single thing wrong with it: the kind, the empty parameter list, which delay
    // does not accept, or the count of 0.
    const std::vector<Row> rows = {
        {"unknown kind", "explode", List({}), 1},
        {"missing parameter", "delay", List({}), 1},
        {"count 0", "no-reply", List({}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Korbalux::RPC::Exception error =
            RemoteError(*control, "Sim.Fault.Add", std::string("A"), row.kind, row.count, 0, row.parameters);
        EXPECT_EQ(Names(error), std::vector<std::string>{"TechnicalError"});
    }
}

TEST_F(ControlCommandsTest, ControlCommandsAreNeitherFaultedNorJournaled)
{
    // The fault covers every ordinary command until cleared. Were control commands subject to it,
    // the next call would lose its connection and nothing could clear the fault any more.
    addFault("*", "close", List({}), kUntilCleared);
    EXPECT_EQ(Call<long long>(*control, "Sim.Clock.Get"), kManualClockStartNs);
    Call(*control, "Sim.Fault.Clear");

    const auto client = Connect(server);
    Call<long long>(*client, "Server.GetCurrentTimestamp");
    using Entry = std::tuple<long long, long long, std::string, RecursiveAttribute>;
    const auto entries = Call<std::vector<Entry>>(*control, "Sim.Journal.Get");
    std::vector<std::string> commands;
    for (const Entry& entry : entries) {
        commands.push_back(std::get<2>(entry));
    }
    // Each of the two clients fetched the command list once, which is journaled; the control
    // client's Sim.* calls leave no trace.
    EXPECT_EQ(commands, (std::vector<std::string>{"RPC.Server.GetCommands", "RPC.Server.GetCommands",
                                                  "Server.GetCurrentTimestamp"}));
}

TEST_F(ControlCommandsTest, TheJournalOfOneConnectionIsSelectedByItsId)
{
    const auto client = Connect(server);
    const long long id = Call<long long>(*client, "Sim.Connection.Id");
    Call<std::string>(*client, "Server.GetVersion");

    using Entry = std::tuple<long long, long long, std::string, RecursiveAttribute>;
    const auto entries = Call<std::vector<Entry>>(*control, "Sim.Journal.Get", id);
    // The fetch of the command list comes first and Server.GetVersion second; asking for the
    // connection's id is a control command and is not recorded.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::get<1>(entries[1]), id);
    EXPECT_EQ(std::get<2>(entries[1]), "Server.GetVersion");
    EXPECT_LT(std::get<0>(entries[0]), std::get<0>(entries[1]));
    // -1 selects every connection: the two entries of this client and the control client's one
    // fetch of the command list make 3.
    EXPECT_EQ(Call<std::vector<Entry>>(*control, "Sim.Journal.Get", -1LL).size(), 3u);

    Call(*control, "Sim.Journal.Clear");
    // Reading the journal adds nothing to it, so it is still empty when the answer is built.
    EXPECT_TRUE(Call<std::vector<Entry>>(*control, "Sim.Journal.Get").empty());
}

TEST_F(ControlCommandsTest, WaitClosedAnswersOnceThatConnectionHasEnded)
{
    auto client = Connect(server);
    const long long id = Call<long long>(*client, "Sim.Connection.Id");

    // Sent on the control connection, since the client's own connection is the one about to end.
    std::future<std::string> waiting = Send(*control, "Sim.Connection.WaitClosed", Arguments(id));
    // Answered after the wait was taken up on the same connection, so the poll below is no race:
    // the server has seen the request and is holding back its reply. It also shows that a waiting
    // request does not block later ones.
    Call<long long>(*control, "Sim.Clock.Get");
    EXPECT_NE(waiting.wait_for(0s), std::future_status::ready);

    // Destroying the client closes its connection, which is what lets the waiting request be
    // answered.
    client.reset();
    EXPECT_NO_THROW(Decode(waiting));
    // Already closed: answered at once.
    EXPECT_NO_THROW(Call(*control, "Sim.Connection.WaitClosed", id));
    // An id that was never given out is an error; waiting for it would never end.
    EXPECT_EQ(RemoteError(*control, "Sim.Connection.WaitClosed", 123456LL).getMessage(), "Unknown connection: 123456");
}

TEST_F(ControlCommandsTest, TheClockProfileAndHiddenCommandsAreSetOverTheWire)
{
    // Advance answers with the new time. A negative step is refused, so the manual clock cannot
    // run backwards.
    EXPECT_EQ(Call<long long>(*control, "Sim.Clock.Advance", 10LL), kManualClockStartNs + 10);
    EXPECT_EQ(Names(RemoteError(*control, "Sim.Clock.Advance", -1LL)), std::vector<std::string>{"TechnicalError"});

    Call(*control, "Sim.Profile.Set", std::string("legacy"));
    Call(*control, "Sim.Command.Hide", std::vector<std::string>{"Server.GetType", "Server.GetVersion"});
    // Each change is checked through a client connected after it, so that the command list it sees
    // is current.
    const auto legacy = Connect(server);
    // Missing because of the legacy profile, while Server.GetType below is missing because it was
    // hidden; control commands stay in either profile.
    EXPECT_FALSE(legacy->hasCommandImpl("Server.GetSeries"));
    EXPECT_FALSE(legacy->hasCommandImpl("Server.GetType"));
    EXPECT_TRUE(legacy->hasCommandImpl("Sim.Journal.Get"));

    Call(*control, "Sim.Command.Show", std::vector<std::string>{"Server.GetType"});
    Call(*control, "Sim.Profile.Set", std::string("modern"));
    const auto modern = Connect(server);
    EXPECT_TRUE(modern->hasCommandImpl("Server.GetSeries"));
    EXPECT_TRUE(modern->hasCommandImpl("Server.GetType"));
    // Show brings back only the commands it names, and changing the profile does not lift the
    // hiding either.
    EXPECT_FALSE(modern->hasCommandImpl("Server.GetVersion"));

    EXPECT_EQ(RemoteError(*control, "Sim.Profile.Set", std::string("ancient")).getMessage(),
              "Unknown profile: ancient");
    EXPECT_EQ(RemoteError(*control, "Sim.Command.Hide", std::vector<std::string>{"Sim.Hold.Release"}).getMessage(),
              "Control commands cannot be hidden: Sim.Hold.Release");
}

TEST_F(ControlCommandsTest, TheStateOfPortsAndSchedulesIsListedInCreationOrder)
{
    const long long id = Call<long long>(*control, "Sim.Connection.Id");
    const RemoteId interface = TrafficInterfaces(*control).at(0);
    const auto port = Call<RemoteId>(*control, "Port.Create", interface, std::string("me@host"));
    Call(*control, "Server.StartPorts", std::vector<RemoteId>{port});
    // The port is optional: with it the schedule lists that port, without it the list of ports
    // stays empty.
    const auto owned = Call<RemoteId>(*control, "Sim.Schedule.Create", port);
    const auto unowned = Call<RemoteId>(*control, "Sim.Schedule.Create");
    Call(*control, "Schedule.SetInitialTimeToWait", owned, 5LL);
    Call(*control, "Schedule.Start", owned);
    // Moves the clock by exactly the 5 ns set as the initial wait, so that the wait is over when
    // the state is read.
    Call<long long>(*control, "Sim.Clock.Advance", 5LL);

    using Port = std::tuple<RemoteId, RemoteId, std::string, int, long long>;
    // The last element is the id of the connection that created the port, here the control
    // client's own.
    EXPECT_EQ(Call<std::vector<Port>>(*control, "Sim.State.Ports"),
              (std::vector<Port>{{port, interface, "me@host", 1, id}}));

    using Schedule = std::tuple<RemoteId, std::vector<RemoteId>, long long, std::string, int>;
    EXPECT_EQ(Call<std::vector<Schedule>>(*control, "Sim.State.Schedules"),
              (std::vector<Schedule>{{owned, {port}, 5, "started", 1}, {unowned, {}, 0, "created", 0}}));

    EXPECT_EQ(RemoteError(*control, "Sim.Schedule.Create", RemoteId(999)).getMessage(), "Remote object not found: 999");
}

TEST_F(ControlCommandsTest, TheObjectTableListsKindOwnerAndParentAndForgetsWhatAClosedConnectionOwned)
{
    using Object = std::tuple<std::string, std::string, long long, std::string>;
    // Taken before the second client creates anything, so that the whole table can be compared
    // later: first with two rows added, then unchanged again.
    const auto before = Call<std::vector<Object>>(*control, "Sim.State.Objects");
    ASSERT_FALSE(before.empty());
    // The server object belongs to no connection, shown as -1, and has no parent, shown as an
    // empty text.
    EXPECT_EQ(before.front(), (Object{"1", "server", -1, ""}));

    auto client = Connect(server);
    const long long connection = Call<long long>(*client, "Sim.Connection.Id");
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    const auto port = Call<RemoteId>(*client, "Port.Create", interface, std::string("me@host"));
    const auto ipv4 = Call<RemoteId>(*client, "IPv4.AddIPv4Protocol", port);

    std::vector<Object> expected = before;
    // New objects are listed at the end in the order they were made, the port under its interface
    // and the protocol under the port.
    expected.push_back({port.toString(), "port", connection, interface.toString()});
    expected.push_back({ipv4.toString(), "ipv4", connection, port.toString()});
    EXPECT_EQ(Call<std::vector<Object>>(*control, "Sim.State.Objects"), expected);

    client.reset();
    // The server learns of the close on its own time. Without this wait the list could still hold
    // the objects of the connection that is ending.
    Call(*control, "Sim.Connection.WaitClosed", connection);
    EXPECT_EQ(Call<std::vector<Object>>(*control, "Sim.State.Objects"), before);
}

// Stands outside the fixture because the kinds with text ids have to be in the configuration
// before the server is built.
TEST(ControlCommandsObjects, TextIdsAreListedAsTheyPrint)
{
    SimConfig config = WithControl();
    config.stringIdKinds = {"port"};
    SimServer server{config};
    const auto control = Connect(server);
    const RemoteId interface = TrafficInterfaces(*control).at(0);
    const auto port = Call<RemoteId>(*control, "Port.Create", interface, std::string("me@host"));
    // Makes sure the setting took effect, since asString() below needs a text id.
    ASSERT_TRUE(port.isString());
    using Object = std::tuple<std::string, std::string, long long, std::string>;
    // The port was created last, so it is the last row, and its id is listed as the bare text.
    // Only ports are named in stringIdKinds.
    EXPECT_EQ(Call<std::vector<Object>>(*control, "Sim.State.Objects").back(),
              (Object{port.asString(), "port", Call<long long>(*control, "Sim.Connection.Id"), interface.toString()}));
}

} // namespace
} // namespace sim
