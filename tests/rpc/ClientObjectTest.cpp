#include "rpc/ClientObject.h"

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/Client.h"
#include "tests/Patience.h"
#include "tests/rpc/ClientTestPeer.h"

namespace Korbalux::Communication::ClientObjectTest {

struct Create {
    using argument_type = std::tuple<>;
    using result_type = RPC::RemoteId;
};
struct Ping {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

} // namespace Korbalux::Communication::ClientObjectTest

namespace Korbalux::RPC {
namespace {

using Testing::PeerConnection;
using Testing::Request;
using Testing::ScriptedPeer;
namespace ObjectCommands = Communication::ClientObjectTest;

// Stands in for a server-connection object: it owns the client of its branch and
// hands it out through getClient(), const as the real ones do.
class ServerConnectionStandIn {
public:
    explicit ServerConnectionStandIn(std::uint16_t port)
        : client_("127.0.0.1", port, BurstmillTesting::kPatienceSeconds)
    {
    }
    Client& getClient() const { return client_; }

private:
    mutable Client client_;
};

// Another path to the client interface, as a schedulable object has.
class Schedulable : public virtual ClientGetter {};

// A mirrored object: its server counterpart is created while its base is built,
// so it never exists without its id.
class Widget : public ClientObject<Widget>, public Schedulable {
public:
    explicit Widget(const ServerConnectionStandIn& server)
        : ClientObject<Widget>(server, server.getClient().send<ObjectCommands::Create>())
    {
    }
    Widget(const ServerConnectionStandIn& server, const RemoteId& id) : ClientObject<Widget>(server, id) {}

    void ping() const { getClient().send<ObjectCommands::Ping>(getRemoteId()); }
};

// Answers creations with ids 41, 42, ... (or refuses them) and records every
// request name in arrival order.
class ObjectServer {
public:
    explicit ObjectServer(bool refuseCreation = false)
        : peer_([this, refuseCreation](PeerConnection& connection) {
              connection.answerDiscovery({"ClientObjectTest.Create", "ClientObjectTest.Ping"});
              long long nextId = 41;
              for (;;) {
                  Request request = connection.readRequest();
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      names_.push_back(request.name);
                  }
                  if (request.name == "ClientObjectTest.Create" && refuseCreation) {
                      Exception refusal("no room");
                      refusal.addTypeName("TechnicalError");
                      connection.reply(request, Pack(refusal), 101);
                  } else if (request.name == "ClientObjectTest.Create") {
                      connection.reply(request, Pack(RemoteId(nextId++)));
                  } else {
                      connection.reply(request, RecursiveAttribute(std::vector<RecursiveAttribute>{}));
                  }
              }
          })
    {
    }

    std::uint16_t port() const { return peer_.port(); }

    // The names seen so far; call only after a reply to the last request arrived.
    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    ScriptedPeer peer_;
};

TEST(ClientObjectTest, ObjectIsBoundToItsParentsClientAndTheIdTheServerGave)
{
    ObjectServer server;
    ServerConnectionStandIn connection(server.port());
    Widget widget(connection);

    EXPECT_EQ(&widget.getClient(), &connection.getClient());
    EXPECT_EQ(widget.getRemoteId(), RemoteId(41LL));
    // One getClient and one getRemoteId, whichever interface is used.
    const ClientGetter& asClientGetter = widget;
    const RemoteIdGetter& asIdGetter = widget;
    EXPECT_EQ(&asClientGetter.getClient(), &connection.getClient());
    EXPECT_EQ(asIdGetter.getRemoteId(), RemoteId(41LL));
}

TEST(ClientObjectTest, TwoHandlesOfOneServerObjectShareIdAndClient)
{
    ObjectServer server;
    ServerConnectionStandIn connection(server.port());
    Widget first(connection);
    Widget second(connection, first.getRemoteId());

    EXPECT_EQ(first.getRemoteId(), second.getRemoteId());
    EXPECT_EQ(&first.getClient(), &second.getClient());
    EXPECT_NE(Widget(connection).getRemoteId(), first.getRemoteId());
}

TEST(ClientObjectTest, DestroyingAnObjectSendsNothing)
{
    ObjectServer server;
    ServerConnectionStandIn connection(server.port());
    {
        Widget widget(connection);
        widget.ping();
    }
    connection.getClient().send<ObjectCommands::Ping>(RemoteId(41LL));
    EXPECT_EQ(server.names(),
              (std::vector<std::string>{"ClientObjectTest.Create", "ClientObjectTest.Ping", "ClientObjectTest.Ping"}));
}

TEST(ClientObjectTest, RefusedCreationLeavesNoObject)
{
    ObjectServer server(/*refuseCreation=*/true);
    ServerConnectionStandIn connection(server.port());
    std::unique_ptr<Widget> widget;
    try {
        widget = std::make_unique<Widget>(connection);
        FAIL() << "an object exists without a server counterpart";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TechnicalError");
        EXPECT_EQ(e.getMessage(), "no room");
    }
    EXPECT_EQ(widget, nullptr);
}

} // namespace
} // namespace Korbalux::RPC
