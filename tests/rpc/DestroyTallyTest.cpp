// A thread's account of the requests destroying an object that it sent: what
// a removal or a teardown tells its user it may have left on a server that
// stopped answering, or that refused.

#include "rpc/DestroyTally.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::Communication::DestroyTallyTest {
struct Destroy {
    using argument_type = std::tuple<int>;
    using result_type = void;
};
} // namespace Korbalux::Communication::DestroyTallyTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
namespace Commands = Communication::DestroyTallyTest;

const RecursiveAttribute kNothing{std::vector<RecursiveAttribute>{}};

// Waits until `condition` holds, at most the tests' patience.
template <typename Condition>
void Eventually(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!condition() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every way a destroy leaves: awaited (read on the calling thread, the
// connection being quiet) and sent without waiting; answered, refused, never
// answered; and commands that destroy nothing.
TEST(DestroyTallyTest, DestroysCountAsAnsweredRefusedOrUnansweredAndOtherCommandsNotAtAll)
{
    const std::string awaited = GetTypeName(Identity<Commands::Destroy>{});
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({awaited, "T.Destroy", "T.Get"});
        connection.reply(connection.readRequest(), kNothing);      // awaited, answered
        connection.reply(connection.readRequest(), kNothing, 101); // awaited, refused
        connection.reply(connection.readRequest(), kNothing);      // not awaited, answered
        connection.reply(connection.readRequest(), kNothing, 101); // not awaited, refused
        connection.readRequest();                                  // not awaited, never answered
        connection.reply(connection.readRequest(), kNothing, 101); // destroys nothing
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    const DestroyTally tally;
    ASSERT_TRUE(tally.owns());

    client->send<Commands::Destroy>(1);
    EXPECT_ANY_THROW(client->send<Commands::Destroy>(2));
    client->sendImpl("T.Destroy", Pack(std::make_tuple(3)));
    client->sendImpl("T.Destroy", Pack(std::make_tuple(4)));
    client->sendImpl("T.Destroy", Pack(std::make_tuple(5)));
    std::future<std::string> other = client->sendImpl("T.Get", Pack(std::make_tuple(6)));
    other.wait();
    EXPECT_EQ(tally.outcomes().refused(), 1u);
    EXPECT_EQ(tally.outcomes().unanswered(), 1u);
    {
        const WaitBound bound(std::chrono::milliseconds(1));
        client.reset();
    }
    EXPECT_EQ(tally.outcomes().unanswered(), 1u);
}

TEST(DestroyTallyTest, ADestroyThatCannotLeaveALostConnectionIsUnanswered)
{
    ScriptedPeer leaving([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Destroy", "T.Get"});
        connection.close();
    });
    Client client("127.0.0.1", leaving.port(), kPatienceSeconds);
    std::future<std::string> lost = client.sendImpl("T.Get", Pack(std::make_tuple(0)));
    EXPECT_ANY_THROW(lost.get());
    const DestroyTally tally;

    client.sendImpl("T.Destroy", Pack(std::make_tuple(1)));

    EXPECT_EQ(tally.outcomes().unanswered(), 1u);
}

// An awaited destroy whose wait ended (a bound ran out, Ctrl-C) still counts
// its reply when it comes.
TEST(DestroyTallyTest, TheReplyOfAnAwaitedDestroyWhoseWaitEndedStillCounts)
{
    const std::string awaited = GetTypeName(Identity<Commands::Destroy>{});
    std::promise<void> answer;
    std::future<void> answerNow = answer.get_future();
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({awaited});
        const Request request = connection.readRequest();
        answerNow.wait();
        connection.reply(request, kNothing, 101);
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    const DestroyTally tally;
    {
        const WaitBound bound(std::chrono::milliseconds(1));
        EXPECT_THROW(client->send<Commands::Destroy>(1), WaitInterrupted);
    }
    EXPECT_EQ(tally.outcomes().unanswered(), 1u);
    answer.set_value();
    Eventually([&] { return tally.outcomes().refused() == 1; });
    EXPECT_EQ(tally.outcomes().refused(), 1u);
    EXPECT_EQ(tally.outcomes().unanswered(), 0u);
}

TEST(DestroyTallyTest, DestroysStillUnansweredWhenTheClientClosesStayUnanswered)
{
    ScriptedPeer silent([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Destroy"});
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", silent.port(), kPatienceSeconds);
    const DestroyTally tally;
    for (int i = 0; i < 3; ++i) {
        client->sendImpl("T.Destroy", Pack(std::make_tuple(i)));
    }
    {
        // The close would wait 4 s for their replies otherwise.
        const WaitBound bound(std::chrono::milliseconds(1));
        client.reset();
    }
    EXPECT_EQ(tally.outcomes().unanswered(), 3u);
    EXPECT_EQ(tally.outcomes().refused(), 0u);
}

// A removal's own tally within a teardown's: the teardown's counts, so that
// it accounts for every connection's destroys; outside any tally nothing is
// counted, and a destroy sent on another thread counts in that thread's.
TEST(DestroyTallyTest, TheOutermostTallyOfTheSendingThreadCounts)
{
    ScriptedPeer silent([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Destroy"});
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", silent.port(), kPatienceSeconds);
    client->sendImpl("T.Destroy", Pack(std::make_tuple(0)));
    EXPECT_EQ(DestroyTally::Current(), nullptr);

    const DestroyTally outer;
    {
        const DestroyTally inner;
        EXPECT_FALSE(inner.owns());
        client->sendImpl("T.Destroy", Pack(std::make_tuple(1)));
        EXPECT_EQ(&inner.outcomes(), &outer.outcomes());
    }
    std::thread([&] { client->sendImpl("T.Destroy", Pack(std::make_tuple(2))); }).join();
    EXPECT_EQ(outer.outcomes().unanswered(), 1u);
    {
        const WaitBound bound(std::chrono::milliseconds(1));
        client.reset();
    }
}

} // namespace
} // namespace Korbalux::RPC
