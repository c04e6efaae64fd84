/*
 * Each test runs a SimServer in its own process and talks to it through RPC clients on the port it
 * listens on. SimConfig settles profile, hidden commands, clock and extra listeners before the
 * start; the tests then switch some of these on the running server. A client learns the command
 * list when it connects, so announcements are checked on a fresh connection and refusals on one
 * that still knows the command. What no command shows is read from the server object itself,
 * through withState() and connectionIds().
 */
#include "sim/SimServer.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Interface.h"
#include "communication/commands/Port.h"
#include "communication/commands/Schedule.h"
#include "communication/commands/Server.h"

namespace sim {
namespace {

using namespace sim::testing;

// The commands the legacy profile leaves out, besides every "/Batch" form.
const std::vector<std::string> kNewerCommands = {
    WireName<Wire::Server::GetServiceType>(), WireName<Wire::Server::GetSeries>(),
    WireName<Wire::Server::GetMachineId>(),   WireName<Wire::Server::GetServiceID>(),
    WireName<Wire::Interface::GetSwitchId>(), WireName<Wire::Interface::GetSpeed>(),
};

// A per-object command of a later family, so that a "/Batch" form exists.
SimConfig WithBatchedCommand()
{
    SimConfig config;
    // The handler only echoes its id, since the tests look at the announced names alone:
    // addBatched() must yield both "Test.GetRecord" and "Test.GetRecord/Batch".
    config.extraCommands.push_back([](CommandTable& table) {
        table.addBatched("Test.GetRecord", [](CommandContext&, const RemoteId& id) { return id; });
    });
    return config;
}

TEST(SimServerTest, ProfilesChangeWhatANewConnectionIsAnnounced)
{
    SimServer server(WithBatchedCommand());
    struct Row {
        const char* name;
        Profile profile;
        bool newerListed;
    };
    for (const Row& row : {Row{"modern", Profile::Modern, true}, Row{"legacy", Profile::Legacy, false}}) {
        SCOPED_TRACE(row.name);
        server.setProfile(row.profile);
        // Connected after setProfile(), because a client keeps the list it was given: one made
        // before the switch would still report the earlier profile's commands.
        const auto client = Connect(server);
        for (const std::string& command : kNewerCommands) {
            EXPECT_EQ(client->hasCommandImpl(command), row.newerListed) << command;
        }
        // Only the batch form follows the profile; the same command without the suffix is in the
        // list below, which both rows must have.
        EXPECT_EQ(client->hasCommandImpl("Test.GetRecord/Batch"), row.newerListed);
        // What every profile has, older servers' fallbacks included.
        for (const std::string& command :
             {WireName<Korbalux::RPC::Detail::GetCommands>(), WireName<Wire::Server::GetInterfaces>(),
              WireName<Wire::Server::GetType>(), WireName<Wire::Server::GetVersion>(), WireName<Wire::Port::Create>(),
              std::string("Test.GetRecord")}) {
            EXPECT_TRUE(client->hasCommandImpl(command)) << command;
        }
    }
}

TEST(SimServerTest, ACommandOutsideTheProfileIsRefusedAsUnknownEvenToAnEarlierConnection)
{
    SimServer server;
    const auto client = Connect(server);
    // Shows that the client's own list has the command, so that the later refusal must come from
    // the server and not from the client's lookup.
    ASSERT_TRUE(client->hasCommandImpl(WireName<Wire::Server::GetSeries>()));
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::Server::GetSeries>()), "2100");

    server.setProfile(Profile::Legacy);

    const Korbalux::RPC::Exception refused = RemoteError(*client, WireName<Wire::Server::GetSeries>());
    EXPECT_EQ(Names(refused), std::vector<std::string>{"UnknownCommand"});
    // The message is the bare command name, with no text around it.
    EXPECT_EQ(refused.getMessage(), WireName<Wire::Server::GetSeries>());
    // A command found in both profiles still answers on the same connection, so switching the
    // profile does not end the session.
    EXPECT_EQ(Call<std::string>(*client, WireName<Wire::Server::GetType>()), "TrafficServer 2100");
}

TEST(SimServerTest, AHiddenCommandIsNeitherAnnouncedNorServedUntilShownAgain)
{
    SimConfig config;
    config.hiddenCommands = {WireName<Wire::Server::GetVersion>()};
    SimServer server(config);
    const auto early = Connect(server);
    EXPECT_FALSE(early->hasCommandImpl(WireName<Wire::Server::GetVersion>()));

    // Hidden after the client learnt the list: the server itself refuses it.
    server.hideCommand(WireName<Wire::Server::GetCurrentTimestamp>());
    const Korbalux::RPC::Exception refused = RemoteError(*early, WireName<Wire::Server::GetCurrentTimestamp>());
    EXPECT_EQ(Names(refused), std::vector<std::string>{"UnknownCommand"});
    EXPECT_EQ(refused.getMessage(), WireName<Wire::Server::GetCurrentTimestamp>());

    // Showing one command leaves the others as they are: GetVersion, hidden by the configuration,
    // comes back, while GetCurrentTimestamp, hidden at run time, stays away.
    server.showCommand(WireName<Wire::Server::GetVersion>());
    // A second client is needed to see the change, as `early` learnt its list before it.
    const auto later = Connect(server);
    EXPECT_TRUE(later->hasCommandImpl(WireName<Wire::Server::GetVersion>()));
    EXPECT_FALSE(later->hasCommandImpl(WireName<Wire::Server::GetCurrentTimestamp>()));
    EXPECT_EQ(Call<std::string>(*later, WireName<Wire::Server::GetVersion>()), "2.21.0");
}

TEST(SimServerTest, TheAnnouncedListIsInByteOrder)
{
    SimServer server;
    const std::vector<std::string> names = server.announcedCommands();
    // std::string compares by unsigned byte value, so upper-case letters sort before lower-case
    // ones; a locale's order would not pass.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // An empty list also counts as sorted; finding a known name rules that out.
    EXPECT_NE(std::find(names.begin(), names.end(), "RPC.Server.GetCommands"), names.end());
}

TEST(SimServerTest, IdsAreUniqueAndNeverReusedAfterDestruction)
{
    SimConfig config;
    config.testControl = true;
    SimServer server(config);
    const auto client = Connect(server);
    const std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
    // Starting from the interface ids makes a port or schedule that takes an interface's id fail
    // as well.
    std::set<RemoteId> seen(interfaces.begin(), interfaces.end());

    for (int round = 0; round < 3; ++round) {
        const auto port =
            Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interfaces[0], std::string("me@host"));
        const auto schedule = Call<RemoteId>(*client, "Sim.Schedule.Create");
        // insert() reports false for an id already in the set. Destroyed objects' ids are left in
        // it, so an id handed out again in the second or third round is caught.
        EXPECT_TRUE(seen.insert(port).second) << port;
        EXPECT_TRUE(seen.insert(schedule).second) << schedule;
        Call(*client, WireName<Wire::Port::Destroy>(), port);
        Call(*client, WireName<Wire::Schedule::Destroy>(), schedule);
    }
}

TEST(SimServerTest, ChosenKindsGetTextIdsFromTheSameCounter)
{
    SimConfig config;
    // Only the listed kinds get text ids; the interface and the schedule in this test keep numeric
    // ones.
    config.stringIdKinds = {"port"};
    config.testControl = true;
    SimServer server(config);
    const auto client = Connect(server);
    const RemoteId interface = TrafficInterfaces(*client).at(0);
    ASSERT_TRUE(interface.isInt64());

    const auto first = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));
    // Created between the two ports on purpose: its number shows where the shared counter stood.
    const auto schedule = Call<RemoteId>(*client, "Sim.Schedule.Create");
    const auto second = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, std::string("me@host"));

    ASSERT_TRUE(first.isString());
    // The three objects take consecutive numbers: with a schedule id of 12, the ports are
    // "port-11" and "port-13". A separate counter for text ids, or another id drawn in between,
    // would break this.
    EXPECT_EQ(first.asString(), "port-" + std::to_string(schedule.asInt64() - 1));
    EXPECT_EQ(second.asString(), "port-" + std::to_string(schedule.asInt64() + 1));
}

TEST(SimServerTest, ADisconnectReleasesThatConnectionsPortsAndNoOthers)
{
    SimServer server;
    auto leaving = Connect(server);
    // Must be read before the second client connects, since it takes the last id in the server's
    // list.
    const std::uint64_t leavingId = NewestConnection(server);
    const auto staying = Connect(server);
    const RemoteId interface = TrafficInterfaces(*staying).at(0);

    // Both ports sit on the same interface, so a release by interface instead of by connection
    // would take the wrong one too.
    Call<RemoteId>(*leaving, WireName<Wire::Port::Create>(), interface, std::string("left@host"));
    const auto kept = Call<RemoteId>(*staying, WireName<Wire::Port::Create>(), interface, std::string("stays@host"));
    // Destroying the client closes its connection, but the server handles that in its own time.
    // Without the wait, the state read next could still hold the leaving client's port.
    leaving.reset();
    ASSERT_TRUE(server.waitUntilClosed(leavingId, kGenerous));

    // Ids are copied out instead of pointers, because the port objects belong to the server's
    // state and should not be used outside the callback.
    const std::vector<RemoteId> ports = server.withState([](SimState& state) {
        std::vector<RemoteId> ids;
        for (const PortObject* port : state.objects().all<PortObject>()) {
            ids.push_back(port->id());
        }
        return ids;
    });
    EXPECT_EQ(ports, std::vector<RemoteId>{kept});
    const auto users = Call<std::map<RemoteId, std::vector<std::string>>>(*staying, WireName<Wire::Server::GetUsers>());
    // The interface stays in the answer with one user: the name of the departed client is gone
    // from its list.
    EXPECT_EQ(users, (std::map<RemoteId, std::vector<std::string>>{{interface, {"stays@host"}}}));
}

TEST(SimServerTest, AManualClockMovesOnlyWhenAdvanced)
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    SimServer server(config);
    const auto client = Connect(server);

    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>()), kManualClockStartNs);
    // The second read gives the same value, so the time the calls themselves take never shows on a
    // manual clock.
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>()), kManualClockStartNs);
    // advanceClock() returns the new time, here 250 ns past the start, and clients and clockNs()
    // then agree with it.
    EXPECT_EQ(server.advanceClock(250), kManualClockStartNs + 250);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>()), kManualClockStartNs + 250);
    EXPECT_EQ(server.clockNs(), kManualClockStartNs + 250);
}

TEST(SimServerTest, ARealClockCannotBeAdvanced)
{
    // The default configuration runs on real time, which is the case that must refuse to advance.
    SimServer server;
    EXPECT_THROW(server.advanceClock(1), std::logic_error);
}

TEST(SimServerTest, ANonLoopbackAddressIsRefusedUnlessRemoteAccessIsAllowed)
{
    SimConfig config;
    config.bindAddress = "0.0.0.0";
    EXPECT_THROW(SimServer{config}, std::invalid_argument);

    config.allowRemote = true;
    SimServer server(config);
    EXPECT_NE(server.port(), 0);
}

TEST(SimServerTest, StopClosesEveryConnectionAndReleasesItsObjects)
{
    SimServer server;
    const auto client = Connect(server);
    Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0), std::string("me@host"));

    server.stop();

    // Any std::exception passes, so the test does not settle whether the call fails with a remote
    // error or a lost connection.
    EXPECT_THROW(Call<long long>(*client, WireName<Wire::Server::GetCurrentTimestamp>()), std::exception);
    // The state can still be read after stop(), and the client object is still alive here: the
    // port went because the server closed the connection.
    EXPECT_TRUE(server.withState([](SimState& state) { return state.objects().all<PortObject>().empty(); }));
    // Closed connections keep their place in this list, so a non-empty list does not mean that
    // anyone is connected.
    EXPECT_FALSE(server.connectionIds().empty());
}

TEST(SimServerTest, TheProbeListenerAcceptsAndTheHubsteadListenerServesOnlyItsOwnCommands)
{
    SimConfig config;
    // Port 0 lets the system pick a free port; the one chosen is read back through probePort() and
    // hubsteadPort().
    config.probePort = 0;
    config.hubsteadPort = 0;
    SimServer server(config);
    // Both getters return optionals that are dereferenced below, hence ASSERT and not EXPECT.
    ASSERT_TRUE(server.probePort());
    ASSERT_TRUE(server.hubsteadPort());

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket probe(io);
    // Being accepted is the whole check; nothing is sent to this listener or read from it.
    EXPECT_NO_THROW(probe.connect({boost::asio::ip::make_address(server.host()), *server.probePort()}));

    Client hubstead(server.host(), *server.hubsteadPort(), BurstmillTesting::kPatienceSeconds);
    EXPECT_TRUE(hubstead.hasCommandImpl("RPC.Server.GetCommands"));
    EXPECT_TRUE(hubstead.hasCommandImpl("HSDaemon.GetDevices"));
    EXPECT_FALSE(hubstead.hasCommandImpl(WireName<Wire::Server::GetInterfaces>()));
}

} // namespace
} // namespace sim
