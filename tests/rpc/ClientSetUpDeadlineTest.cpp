// One time limit over a set-up of several requests (Client::closeAt).

#include "rpc/Client.h"

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "tests/Patience.h"
#include "tests/rpc/ClientTestPeer.h"
#include "tests/rpc/TranslatingMapper.h"

namespace Korbalux::RPC {
namespace {

using namespace std::chrono_literals;
using Testing::PeerConnection;
using Testing::ScriptedPeer;
using Testing::Translated;
using Testing::TranslatedName;
using Testing::TranslateRpcErrors;

using BurstmillTesting::kPatience;

// The peer reads one request and stays silent, so only the deadline can end the call. Both
// promises are declared before the peer because its script uses them, and the peer's destructor
// joins the script's thread before they are destroyed.
TEST(ClientSetUpDeadlineTest, AnExpiredDeadlineClosesTheConnectionAndFailsTheWaitingCallAsATimeOut)
{
    std::promise<void> requestArrived;
    std::promise<bool> closedByClient;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Hold"});
        connection.readRequest(); // never answered
        requestArrived.set_value();
        closedByClient.set_value(connection.waitForClose());
    });
    Client client("127.0.0.1", peer.port(), 5);
    client.setExceptionMapper(TranslateRpcErrors);
    std::future<std::string> waiting = client.sendImpl("T.Hold", Pack(std::string("x")));
    // Once the peer has read the request, the deadline is certain to meet a call that was sent and
    // is still waiting.
    requestArrived.get_future().wait();

    // A deadline of now has passed at once, so the test need not sleep.
    client.closeAt(std::chrono::steady_clock::now());
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(TranslatedName([&] { waiting.get(); }), "ConnectionTimeout");
    // Only the call caught by the deadline reports a timeout; a later one finds the connection
    // already lost.
    EXPECT_EQ(TranslatedName([&] { client.sendImpl("T.Hold", Pack(std::string("y"))).get(); }), "ConnectionError");
    // Too late to keep the connection: the owner learns it from the cancellation.
    EXPECT_EQ(TranslatedName([&] { client.cancelClose(); }), "ConnectionTimeout");

    std::future<bool> closed = closedByClient.get_future();
    ASSERT_EQ(closed.wait_for(kPatience), std::future_status::ready);
    // waitForClose() gives true only at a regular end of stream, so a connection reset would fail
    // here too.
    EXPECT_TRUE(closed.get()) << "the connection was left open";
}

} // namespace
} // namespace Korbalux::RPC
