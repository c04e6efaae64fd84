/*
 * Checks that UsersGet turns the server's map of interface ids to user names into User objects
 * placed below their interfaces. Ports created through the API or a raw client supply real
 * replies, while AnswerNextUsers substitutes a prepared one. Holdings reduces the result to
 * interface and user name pairs, so order and repeats are compared together. A further UsersGet
 * drops the users of the call before, so pointers from an earlier call must not be read
 * afterwards.
 */
#include "api/server/User.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillInterface.h"
#include "common/Utils.h"
#include "rpc/CompositePacking.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/SimConnection.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "tests/support/Journal.h"

namespace API::Testing {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using Korbalux::RPC::RemoteId;

using Holding = std::pair<std::string, std::string>; // interface name, user name

std::vector<Holding> Holdings(const std::vector<User*>& users)
{
    std::vector<Holding> holdings;
    for (User* user : users) {
        holdings.emplace_back(user->InterfaceGet()->NameGet(), user->NameGet());
    }
    return holdings;
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override { connection.discovery.Update(); }

    // Dereferences the lookup result directly, so SetUp has to run discovery first and the name
    // must be one the server reports.
    BurstmillInterface& Named(const std::string& name) { return *connection.discovery.InterfaceGetByName(name); }

    void AnswerNextUsers(const std::map<RemoteId, std::vector<std::string>>& users)
    {
        server.addFault(sim::Fault::Code(WireName<Wire::Server::GetUsers>(), 100, Korbalux::RPC::Pack(users)));
    }

    // Declared before the connection, which is built from it and, by reverse destruction order,
    // goes away first.
    sim::SimServer server;
    SimConnection connection{server};
};

TEST_F(UserTest, UsersComeFromEveryClientsPortsByInterfaceInIdOrder)
{
    // Another client on the same server, with its own identity.
    Korbalux::RPC::Client other(server.host(), server.port(), 5);
    const RemoteId trunk11 = Named("trunk-1-1").getRemoteId();
    other
        .sendImpl(WireName<Wire::Port::Create>(),
                  Korbalux::RPC::Pack(std::make_tuple(trunk11, std::string("other@lab"))))
        .get();

    Named("nontrunk-1").PortCreate();
    Named("trunk-1-1").PortCreate();
    Named("trunk-1-1").PortCreate();

    const std::vector<User*> users = connection.users.UsersGet();
    // Two ports of one user on trunk-1-1 give a single entry, and that interface comes first
    // although nontrunk-1 got its port earlier.
    EXPECT_EQ(Holdings(users),
              (std::vector<Holding>{
                  {"trunk-1-1", "other@lab"}, {"trunk-1-1", IdentifyUser()}, {"nontrunk-1", IdentifyUser()}}));
    // A user is listed below its interface in the object tree.
    EXPECT_EQ(Named("trunk-1-1").GetChildrenByType<User>(), (std::vector<User*>{users[0], users[1]}));
    EXPECT_EQ(users[0]->GetAttributeGetters().at("Name")(), "other@lab");
}

TEST_F(UserTest, EachCallReplacesThePreviousUsersEvenWhenItFails)
{
    Named("nontrunk-2").PortCreate();
    const std::vector<User*> first = connection.users.UsersGet();
    ASSERT_EQ(first.size(), 1u);
    // The proxy tells whether the user was destroyed; the raw pointer could not be asked.
    proxy::Proxy<User> firstUser(first[0]);

    server.addFault(sim::Fault::Throw(WireName<Wire::Server::GetUsers>(), {"TechnicalError"}, "busy"));
    EXPECT_THROW(connection.users.UsersGet(), Korbalux::RPC::Exception);
    EXPECT_TRUE(firstUser.IsNull());
    EXPECT_TRUE(Named("nontrunk-2").GetChildrenByType<User>().empty());

    AnswerNextUsers({});
    EXPECT_TRUE(connection.users.UsersGet().empty());
}

TEST_F(UserTest, RepeatedNamesStayAndUnknownInterfacesAreSkippedQuietly)
{
    CapturedLog log;
    // Id 999 belongs to no known interface, so its user vanishes without a log message.
    AnswerNextUsers({{Named("nontrunk-1").getRemoteId(), {"a@x", "a@x"}}, {RemoteId(999LL), {"ghost@x"}}});

    EXPECT_EQ(Holdings(connection.users.UsersGet()),
              (std::vector<Holding>{{"nontrunk-1", "a@x"}, {"nontrunk-1", "a@x"}}));
    EXPECT_TRUE(log.Messages().empty());
}

} // namespace
} // namespace API::Testing
