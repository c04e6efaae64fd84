// The server-level commands, through the project's client.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/PhysicalInterfaceDescriptor.h"
#include "sim/port/PortObject.h"
#include "tests/sim/SimTestSupport.h"
#include "communication/commands/Interface.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::Communication::Server::PhysicalInterfaceDescriptor;
using Users = std::map<RemoteId, std::vector<std::string>>;

// Gives each test a server with the default configuration, a connected client and the list of
// traffic interfaces fetched through it. The members are built in declaration order, and each
// needs the one before it. Tests send commands through the client and look into the server's state
// where they need to see an effect directly.
class ServerCommandsTest : public ::testing::Test {
protected:
    // The identity given here is the text that GetUsers later lists for the interface.
    RemoteId createPort(const RemoteId& interface, const std::string& identity)
    {
        return Call<RemoteId>(*client, WireName<Wire::Port::Create>(), interface, identity);
    }

    // Reads the flag from the port object itself, so checks of starting and stopping do not rest
    // on another command's answer.
    bool running(const RemoteId& port)
    {
        return server.withState([&](SimState& state) { return state.objects().get<PortObject>(port).running; });
    }

    SimServer server;
    std::unique_ptr<Client> client = Connect(server);
    std::vector<RemoteId> interfaces = TrafficInterfaces(*client);
};

TEST_F(ServerCommandsTest, TheInterfacesAreTheConfiguredSetInOrder)
{
    const auto descriptors =
        Call<std::vector<PhysicalInterfaceDescriptor>>(*client, WireName<Wire::Server::GetInterfaces>());
    ASSERT_EQ(descriptors.size(), 3u);
    const std::vector<std::string> types = {"trunk", "nontrunk", "nontrunk"};
    const std::vector<std::string> macs = {"00:00:5E:00:53:01", "00:00:5E:00:53:02", "00:00:5E:00:53:03"};
    // Ids are numbered in one sequence: the server has 1, then each physical interface takes an id
    // followed by those of its own interfaces. The trunk is 2 with 3 and 4, the next is 5 with 6,
    // and the last is 7 with 8.
    const std::vector<std::vector<RemoteId>> ids = {{RemoteId(3), RemoteId(4)}, {RemoteId(6)}, {RemoteId(8)}};
    const std::vector<RemoteId> physical = {RemoteId(2), RemoteId(5), RemoteId(7)};
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(descriptors[i].getServerId(), RemoteId(1));
        EXPECT_EQ(descriptors[i].getPhysicalInterfaceId(), physical[i]);
        EXPECT_EQ(descriptors[i].getInterfaceIds(), ids[i]);
        EXPECT_EQ(descriptors[i].getInterfaceType(), types[i]);
        EXPECT_EQ(descriptors[i].getMACAddress(), macs[i]);
        EXPECT_EQ(descriptors[i].getLinkStatus(), "Online");
        EXPECT_EQ(descriptors[i].getVendorName(), "Simulated Networks");
    }
    EXPECT_EQ(descriptors[0].getProductName(), "Virtual Trunk");
}

TEST_F(ServerCommandsTest, TheIdentityCommandsAnswerTheConfiguredTexts)
{
    SimConfig config;
    // The identity has to be set before the server is built from the configuration, hence a second
    // server beside the fixture's.
    config.identity = ServiceIdentity{"Alpha", "beta gamma", "1.2.3", "M-9", "S-9"};
    SimServer other(config);
    const auto otherClient = Connect(other);
    struct Row {
        std::string command;
        const char* text;
    };
    // GetType has no text of its own in the configuration: it answers the service type and the
    // series joined by a space, "Alpha" and "beta gamma" giving "Alpha beta gamma".
    for (const Row& row :
         {Row{WireName<Wire::Server::GetServiceType>(), "Alpha"},
          Row{WireName<Wire::Server::GetSeries>(), "beta gamma"},
          Row{WireName<Wire::Server::GetType>(), "Alpha beta gamma"},
          Row{WireName<Wire::Server::GetVersion>(), "1.2.3"}, Row{WireName<Wire::Server::GetMachineId>(), "M-9"},
          Row{WireName<Wire::Server::GetServiceID>(), "S-9"}}) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(Call<std::string>(*otherClient, row.command), row.text);
    }
}

TEST_F(ServerCommandsTest, StartAndStopPortsChangeEveryNamedPort)
{
    const RemoteId first = createPort(interfaces[0], "me@host");
    const RemoteId second = createPort(interfaces[1], "me@host");

    // The first port is named twice, and the duplicate neither fails the command nor undoes the
    // start.
    Call(*client, WireName<Wire::Server::StartPorts>(), std::vector<RemoteId>{first, second, first});
    EXPECT_TRUE(running(first));
    EXPECT_TRUE(running(second));

    // Only the second port is named, so the first has to keep running.
    Call(*client, WireName<Wire::Server::StopPorts>(), std::vector<RemoteId>{second});
    EXPECT_TRUE(running(first));
    EXPECT_FALSE(running(second));

    // An empty list is a valid request that does nothing.
    EXPECT_NO_THROW(Call(*client, WireName<Wire::Server::StartPorts>(), std::vector<RemoteId>{}));
}

// The known port comes before the unknown id, so a command that started ports while still looking
// up the rest would leave it running.
TEST_F(ServerCommandsTest, StartingPortsWithOneUnknownIdChangesNone)
{
    const RemoteId port = createPort(interfaces[0], "me@host");
    const RemoteId unknown(999);

    const Korbalux::RPC::Exception error =
        RemoteError(*client, WireName<Wire::Server::StartPorts>(), std::vector<RemoteId>{port, unknown});

    EXPECT_EQ(Names(error), std::vector<std::string>{"TechnicalError"});
    EXPECT_EQ(error.getMessage(), "Remote object not found: 999");
    EXPECT_FALSE(running(port));
}

TEST_F(ServerCommandsTest, UsersAreTheDistinctIdentitiesHoldingPortsOnEachInterface)
{
    // Without ports the map itself is empty; interfaces are not listed with empty user lists.
    EXPECT_TRUE(Call<Users>(*client, WireName<Wire::Server::GetUsers>()).empty());

    // Bob holds two ports on this interface but is listed once. He also stays ahead of Alice, so
    // the names follow the order of creation and not the alphabet.
    createPort(interfaces[1], "bob@b");
    createPort(interfaces[1], "alice@a");
    createPort(interfaces[1], "bob@b");
    const RemoteId gone = createPort(interfaces[0], "carol@c");
    createPort(interfaces[0], "dave@d");
    // Carol's only port goes, and her name with it, while Dave's port keeps the interface in the
    // answer.
    Call(*client, WireName<Wire::Port::Destroy>(), gone);

    EXPECT_EQ(Call<Users>(*client, WireName<Wire::Server::GetUsers>()),
              (Users{{interfaces[0], {"dave@d"}}, {interfaces[1], {"bob@b", "alice@a"}}}));
}

TEST_F(ServerCommandsTest, SpeedAndSwitchIdComeFromTheInterface)
{
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Interface::GetSpeed>(), interfaces[0]), 1000000000LL);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Interface::GetSwitchId>(), interfaces[0]), 1);
    // This speed does not fit in 32 bits, so the answer has to be read as a long long.
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Interface::GetSpeed>(), interfaces[2]), 10000000000LL);
    EXPECT_EQ(Call<long long>(*client, WireName<Wire::Interface::GetSwitchId>(), interfaces[2]), 0);
}

// An id is looked up together with the kind the command expects: a port given as an interface, an
// interface given as a port and a textual id that names nothing all get the same answer as an
// unknown id.
TEST_F(ServerCommandsTest, AnIdOfAnotherKindIsNotFound)
{
    const RemoteId port = createPort(interfaces[0], "me@host");
    struct Row {
        std::string command;
        RemoteId id;
    };
    for (const Row& row :
         {Row{WireName<Wire::Interface::GetSpeed>(), port}, Row{WireName<Wire::Port::Destroy>(), interfaces[0]},
          Row{WireName<Wire::Port::Create>(), port},
          Row{WireName<Wire::Port::Destroy>(), RemoteId(std::string("port-1"))}}) {
        SCOPED_TRACE(row.command);
        // Create also takes an identity. It is supplied so that the refusal comes from the id and
        // not from a missing argument.
        const Korbalux::RPC::Exception error = row.command == std::string(WireName<Wire::Port::Create>())
                                                   ? RemoteError(*client, row.command, row.id, std::string("x@y"))
                                                   : RemoteError(*client, row.command, row.id);
        EXPECT_EQ(Names(error), std::vector<std::string>{"TechnicalError"});
        EXPECT_EQ(error.getMessage(), "Remote object not found: " + row.id.toString());
    }
    // Exactly one port is left: the refused Destroy calls removed nothing and the refused Create
    // added nothing.
    EXPECT_EQ(server.withState([](SimState& state) { return state.objects().all<PortObject>().size(); }), 1u);
}

TEST_F(ServerCommandsTest, AnArgumentTreeOfTheWrongShapeIsATechnicalError)
{
    // The interface is valid but the identity is left out, so the arguments do not match what
    // Create takes.
    const Korbalux::RPC::Exception error = RemoteError(*client, WireName<Wire::Port::Create>(), interfaces[0]);
    EXPECT_EQ(Names(error), std::vector<std::string>{"TechnicalError"});
    // Only the presence of a message is required here, so its wording may change freely.
    EXPECT_FALSE(error.getMessage().empty());
}

} // namespace
} // namespace sim
