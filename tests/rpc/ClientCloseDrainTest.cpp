// Destroying a client first lets every request it sent leave and be answered:
// requests nobody waits for (destroys sent just before the client goes) reach
// the server whole and in order, and the server reads to the end of the stream
// instead of meeting a reset.

#include "rpc/Client.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "rpc/CompositePacking.h"
#include "rpc/DestroyTally.h"
#include "rpc/ReplyWait.h"
#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::RPC {
namespace {

using namespace Testing;

// What the peer read before the client's end of stream, and how it ended.
struct Received {
    std::vector<int> indices;
    bool endOfStream = false;
};

// Bytes that do not compress, so that the queued frames outgrow what the
// socket takes at once and most of them still wait in the client's queue.
std::string Incompressible(std::size_t bytes)
{
    std::mt19937 random(7);
    std::string text(bytes, '\0');
    for (char& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

TEST(ClientCloseDrainTest, RequestsQueuedWhenTheClientIsDestroyedReachThePeerInOrder)
{
    constexpr int kRequests = 32;
    const std::string filler = Incompressible(64 * 1024);
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the peer answers each request" : "the peer answers none");
        std::promise<Received> done;
        std::future<Received> received = done.get_future();
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({"T.Destroy"});
            Received seen;
            try {
                for (;;) {
                    const Request request = connection.readRequest();
                    int index = -1;
                    std::string bytes;
                    UnpackStruct(request.arguments, std::tie(index, bytes));
                    seen.indices.push_back(index);
                    if (answers) {
                        connection.reply(request, RecursiveAttribute(std::vector<RecursiveAttribute>{}));
                    }
                }
            } catch (const boost::system::system_error& error) {
                seen.endOfStream = error.code() == boost::asio::error::eof;
            }
            done.set_value(std::move(seen));
        });

        auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
        for (int i = 0; i < kRequests; ++i) {
            // The future is dropped, as a fire-and-forget destroy drops it.
            client->sendImpl("T.Destroy", Pack(std::make_tuple(i, filler)));
        }
        client.reset();

        ASSERT_EQ(received.wait_for(kPatience), std::future_status::ready) << "the peer never saw the end";
        const Received seen = received.get();
        std::vector<int> expected;
        for (int i = 0; i < kRequests; ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(seen.indices, expected);
        EXPECT_TRUE(seen.endOfStream) << "the connection was reset, not ended";
    }
}

// A client destroyed under a bound (a removal's time limit) waits for the
// replies no longer than the bound: requests its peer answers only later are
// left unanswered, the bound ran out, and the requests queued still reach the
// peer, whole and in order, before the end of the stream.
TEST(ClientCloseDrainTest, ACloseUnderABoundThatRanOutWritesWhatIsQueuedAndWaitsForNoReply)
{
    constexpr int kRequests = 8;
    std::promise<Received> done;
    std::future<Received> received = done.get_future();
    std::promise<void> gone;
    std::future<void> clientGone = gone.get_future();
    ScriptedPeer late([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Destroy"});
        Received seen;
        std::vector<Request> requests;
        try {
            for (;;) {
                requests.push_back(connection.readRequest());
                int index = -1;
                UnpackStruct(requests.back().arguments, std::tie(index));
                seen.indices.push_back(index);
            }
        } catch (const boost::system::system_error& error) {
            seen.endOfStream = error.code() == boost::asio::error::eof;
        }
        done.set_value(seen);
        // Answers once the client is gone, or 2 s after the end of the
        // stream, which a close waiting for its 4 s would still take.
        clientGone.wait_for(std::chrono::seconds(2));
        try {
            for (const Request& request : requests) {
                connection.reply(request, RecursiveAttribute(std::vector<RecursiveAttribute>{}));
            }
        } catch (const boost::system::system_error&) {
        }
    });
    auto client = std::make_unique<Client>("127.0.0.1", late.port(), kPatienceSeconds);
    const DestroyTally tally;
    for (int i = 0; i < kRequests; ++i) {
        client->sendImpl("T.Destroy", Pack(std::make_tuple(i)));
    }
    {
        const WaitBound bound(std::chrono::seconds(0));
        client.reset();
        EXPECT_TRUE(bound.ranOut());
    }
    gone.set_value();
    EXPECT_EQ(tally.outcomes().unanswered(), static_cast<std::size_t>(kRequests));

    ASSERT_EQ(received.wait_for(kPatience), std::future_status::ready) << "the peer never saw the end";
    const Received seen = received.get();
    std::vector<int> expected;
    for (int i = 0; i < kRequests; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(seen.indices, expected);
    EXPECT_TRUE(seen.endOfStream) << "the connection was reset, not ended";
}

} // namespace
} // namespace Korbalux::RPC
