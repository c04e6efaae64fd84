// A peer that stops reading its replies, through the simulator's own sockets:
// the simulator stops reading it once its unsent replies reach their bound, as
// a real server's full send buffer holds the peer back, and a peer that goes
// without reading still has every request it sent before it went run.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <sys/ioctl.h>
#include <linux/sockios.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/MessageFraming.h"
#include "rpc/Serialization.h"
#include "sim/Dispatcher.h"
#include "sim/ServeLater.h"
#include "tests/sim/SimTestSupport.h"

namespace sim {
namespace {

using namespace sim::testing;
using Korbalux::RPC::MessageProtocol::Message;
using Socket = boost::asio::ip::tcp::socket;

// A client of raw frames: what it sends and when it reads or goes is the test's.
class RawPeer {
public:
    RawPeer(SimServer& server, int receiveBufferBytes = 0) : socket_(io_)
    {
        socket_.open(boost::asio::ip::tcp::v4());
        if (receiveBufferBytes > 0) {
            socket_.set_option(boost::asio::socket_base::receive_buffer_size(receiveBufferBytes));
        }
        socket_.connect({boost::asio::ip::make_address(server.host()), server.port()});
    }

    // The request's frame; its id is the one its reply carries.
    static Message Frame(const std::string& command, const RecursiveAttribute& arguments)
    {
        return Message(Korbalux::RPC::Serialize(Korbalux::RPC::Pack(std::make_tuple(command, arguments))));
    }

    void sendAll(const std::vector<Message>& frames)
    {
        std::string bytes;
        for (const Message& frame : frames) {
            bytes += frame.data;
        }
        boost::asio::write(socket_, boost::asio::buffer(bytes));
    }

    // The id of the next reply, its payload read and dropped.
    std::uint32_t readReplyId()
    {
        Message reply;
        boost::asio::read(socket_, boost::asio::buffer(reply.data.data(), reply.data.size()));
        EXPECT_TRUE(reply.decode_header());
        boost::asio::read(socket_, boost::asio::buffer(reply.data.data() + 12, reply.data.size() - 12));
        return reply.id();
    }

    // Bytes sent that the server's side has not acknowledged yet.
    int unacknowledged()
    {
        int bytes = 0;
        ::ioctl(socket_.native_handle(), SIOCOUTQ, &bytes);
        return bytes;
    }

    // Goes at once, with a reset, whatever it has not read.
    void vanish()
    {
        socket_.set_option(boost::asio::socket_base::linger(true, 0));
        socket_.close();
    }

private:
    boost::asio::io_context io_;
    Socket socket_;
};

bool WaitFor(const std::function<bool()>& done)
{
    const auto patience = std::chrono::steady_clock::now() + kGenerous;
    while (!done()) {
        if (std::chrono::steady_clock::now() > patience) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The loop thread alone touches these while the server runs.
struct Seen {
    bool hold = true;
    std::size_t mostWaiting = 0;
    std::vector<long long> marks;
    long long served = 0;
};

SimConfig ConfigSeeing(const std::shared_ptr<Seen>& seen)
{
    SimConfig config;
    config.keepClosedConnectionObjects = true;
    config.extraCommands.push_back([seen](CommandTable& table) {
        table.add("Test.Held", [seen](CommandContext& context) -> long long {
            seen->mostWaiting = std::max(seen->mostWaiting, context.dispatcher.waitingCount(context.connection.id()));
            if (seen->hold) {
                throw ServeLater{};
            }
            return 0;
        });
        table.add("Test.Mark", [seen](CommandContext& context, long long mark) {
            seen->mostWaiting = std::max(seen->mostWaiting, context.dispatcher.waitingCount(context.connection.id()));
            seen->marks.push_back(mark);
            return mark;
        });
        // A reply that compression keeps as long as it is: random bytes, so
        // that what the bound and the sockets hold is a few hundred of them
        // at most.
        table.add("Test.Bulky", [seen](CommandContext&) {
            ++seen->served;
            std::string bulk(64 * 1024, '\0');
            std::mt19937 random(12345);
            for (std::size_t at = 0; at < bulk.size(); at += sizeof(std::uint32_t)) {
                const std::uint32_t word = random();
                std::memcpy(bulk.data() + at, &word, sizeof word);
            }
            return bulk;
        });
    });
    return config;
}

// Held back by the bound on waiting requests, then gone with its replies unread:
// the first reply written to the reset socket must not lose what the peer sent.
TEST(PeerThatReadsNothingTest, RequestsSentBeforeThePeerWentAllRunThoughItsReplyFailed)
{
    auto seen = std::make_shared<Seen>();
    SimServer server(ConfigSeeing(seen));
    RawPeer peer(server);
    const long long marks = 2 * static_cast<long long>(Dispatcher::kMaxWaitingRequests);

    std::vector<Message> frames;
    frames.push_back(RawPeer::Frame("Test.Held", Arguments()));
    for (long long mark = 0; mark < marks; ++mark) {
        frames.push_back(RawPeer::Frame("Test.Mark", Arguments(mark)));
    }
    std::thread writer([&] { peer.sendAll(frames); });
    writer.join();
    const auto mostWaiting = [&] { return server.withState([&](SimState&) { return seen->mostWaiting; }); };
    ASSERT_TRUE(WaitFor([&] { return mostWaiting() >= Dispatcher::kMaxWaitingRequests; }));
    // Every byte reached the server's side before the peer goes.
    ASSERT_TRUE(WaitFor([&] { return peer.unacknowledged() == 0; }));
    peer.vanish();
    server.withState([&](SimState&) { seen->hold = false; });

    const auto ran = [&] { return server.withState([&](SimState&) { return seen->marks.size(); }); };
    EXPECT_TRUE(WaitFor([&] { return ran() == static_cast<std::size_t>(marks); })) << ran() << " of " << marks;
    server.withState([&](SimState&) {
        for (std::size_t at = 0; at < seen->marks.size(); ++at) {
            ASSERT_EQ(seen->marks[at], static_cast<long long>(at));
        }
    });
}

// Requests keep coming and no reply is read: the server stops reading once its
// unsent replies reach the bound, rather than holding every reply, and loses
// none of them once the peer reads.
TEST(PeerThatReadsNothingTest, UnreadRepliesStopTheReadingAtTheirBoundAndAllArriveOnceRead)
{
    auto seen = std::make_shared<Seen>();
    SimServer server(ConfigSeeing(seen));
    RawPeer peer(server, 64 * 1024);
    // Past what the bound and the sockets' buffers hold, and the requests
    // already waiting behind one that goes on in turns too (a slow machine's
    // first catch-up may), which are served whatever their replies.
    const long long requests = 4 * static_cast<long long>(Dispatcher::kMaxWaitingRequests);

    std::vector<Message> frames;
    std::vector<std::uint32_t> ids;
    for (long long request = 0; request < requests; ++request) {
        frames.push_back(RawPeer::Frame("Test.Bulky", Arguments()));
        ids.push_back(frames.back().id());
    }
    std::thread writer([&] { peer.sendAll(frames); });

    // Until the server has served nothing more for a while: with the bound it
    // stops, without it every request is served.
    const auto served = [&] { return server.withState([&](SimState&) { return seen->served; }); };
    long long settled = -1;
    while (served() != settled) {
        settled = served();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Far fewer than sent: what the bound and the sockets' buffers hold.
    EXPECT_LT(settled, requests / 2) << "served while no reply was read";

    for (const std::uint32_t id : ids) {
        ASSERT_EQ(peer.readReplyId(), id);
    }
    writer.join();
    EXPECT_EQ(served(), requests);
}

} // namespace
} // namespace sim
