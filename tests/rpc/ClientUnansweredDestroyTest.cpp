// The count of a client's destroy requests that no reply answered: what a
// teardown tells its user it may have left on a server that stopped answering.

#include "rpc/Client.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/CompositePacking.h"
#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::Communication::UnansweredDestroyTest {
struct Destroy {
    using argument_type = std::tuple<int>;
    using result_type = void;
};
} // namespace Korbalux::Communication::UnansweredDestroyTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
namespace Commands = Communication::UnansweredDestroyTest;

const RecursiveAttribute kNothing{std::vector<RecursiveAttribute>{}};

TEST(ClientUnansweredDestroyTest, DestroysWithoutAReplyCountButRefusalsAndOtherCommandsDoNot)
{
    const std::string awaited = GetTypeName(Identity<Commands::Destroy>{});
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({awaited, "T.Destroy", "T.Get"});
        // The awaited destroy, given up by its caller, and one never answered.
        connection.readRequest();
        connection.reply(connection.readRequest(), kNothing);
        connection.reply(connection.readRequest(), kNothing, 101);
        connection.readRequest();
        connection.readRequest();
        connection.close();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    const std::shared_ptr<const std::atomic<std::size_t>> unanswered = client->unansweredDestroys();
    {
        const WaitBound bound(std::chrono::milliseconds(1));
        EXPECT_THROW(client->send<Commands::Destroy>(1), WaitInterrupted);
    }
    client->sendImpl("T.Destroy", Pack(std::make_tuple(2))); // answered
    client->sendImpl("T.Destroy", Pack(std::make_tuple(3))); // refused: an answer all the same
    client->sendImpl("T.Destroy", Pack(std::make_tuple(4))); // never answered
    client->sendImpl("T.Get", Pack(std::make_tuple(5)));     // destroys nothing
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (unanswered->load() < 2 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(unanswered->load(), 2u);

    // Once the connection is lost, a destroy cannot even leave.
    client->sendImpl("T.Destroy", Pack(std::make_tuple(6)));
    EXPECT_EQ(unanswered->load(), 3u);
    client.reset();
    EXPECT_EQ(unanswered->load(), 3u);
}

TEST(ClientUnansweredDestroyTest, DestroysStillUnansweredWhenTheClientCloses)
{
    ScriptedPeer silent([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Destroy"});
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", silent.port(), kPatienceSeconds);
    const std::shared_ptr<const std::atomic<std::size_t>> unanswered = client->unansweredDestroys();
    for (int i = 0; i < 3; ++i) {
        client->sendImpl("T.Destroy", Pack(std::make_tuple(i)));
    }
    EXPECT_EQ(unanswered->load(), 0u);
    client.reset();
    EXPECT_EQ(unanswered->load(), 3u);
}

} // namespace
} // namespace Korbalux::RPC
