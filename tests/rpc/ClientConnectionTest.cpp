/*
 * Runs Client, and in one test the MessageClient beneath it, over loopback connections to a
 * ScriptedPeer whose callback plays the server step by step. A Client asks for the command list
 * while it is being constructed, so the scripts that serve one begin with that request; after that
 * sendImpl returns futures, which the tests wait on and then decode with ValueOf or call get() on
 * for the error. What a script captures is declared before its peer, and the peer before the
 * client. The client is therefore destroyed first, which ends the connection that a script blocked
 * in waitForClose is holding, and the captured variables go last.
 */
#include "rpc/Client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "rpc/Compression.h"
#include "rpc/MessageClient.h"
#include "tests/rpc/ClientTestFixture.h"
#include "tests/rpc/LargestAllocation.h"
#include "tests/rpc/TranslatingMapper.h"

namespace Korbalux::RPC {
namespace {

using namespace std::chrono_literals;
using MessageProtocol::MessageClient;
using namespace Testing;

// Throws if the argument is not a single string, so it suits only requests made with Pack of a
// std::string.
std::string ArgumentOf(const Request& request)
{
    std::string text;
    Unpack(request.arguments, text);
    return text;
}

// Builds by hand the list of command name and argument that a request carries, for the test that
// calls MessageClient::send and so has no Client to do it.
std::string RequestPayload(const std::string& name)
{
    return Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(name), Pack(std::string("x"))}));
}

// An error stored in the future leaves get() before any decoding starts, so a lost connection
// surfaces here as the client stored it. The default mapper applies only to the decoding step.
// Consumes the future: call it once per reply.
std::string ValueOf(std::future<std::string>& reply)
{
    return DecodeReply<std::string>("a scripted request", reply.get(), Client::DefaultExceptionMapper);
}

// Waits on every future with a bound, so that a hang fails the test instead of
// stopping it.
template <typename F>
bool AllReady(std::vector<F>& futures)
{
    // One deadline for the whole vector: ten futures together still get kPatience, not ten times
    // as long.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (F& future : futures) {
        if (future.wait_until(deadline) != std::future_status::ready) {
            return false;
        }
    }
    return true;
}

// Measured on the steady clock, so that a change of the system time during a test cannot distort
// the result.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Tells the two kinds of connect failure apart: a refused port must raise ConnectionTimeout, a
// name that does not resolve only its base ConnectionError. Both carry host:port as their message.
TEST(ClientConnectionTest, ConnectFailuresAreReportedWithoutWaitingForTheLimit)
{
    // A bound socket that does not listen: connecting to it is refused at once.
    boost::asio::io_context io;
    // Stays open for the whole test, which keeps the port reserved: another process could
    // otherwise take it, listen there and accept the connection.
    Testing::tcp::socket closedPort(io, Testing::tcp::v4());
    // Port 0 lets the system pick a free port; the number it chose is read back on the next line.
    closedPort.bind(Testing::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    const std::uint16_t refusedPort = closedPort.local_endpoint().port();

    struct Row {
        const char* name;
        std::string host;
        std::uint16_t port;
        bool timeout; // Client::ConnectionTimeout rather than its base
    };
    const Row rows[] = {
        {"refused", "127.0.0.1", refusedPort, true},
        {"unresolvable", "no-such-host.invalid", 9002, false},
        // Looked up whole, never as the address before the NUL.
        {"name holding a NUL", std::string("127.0.0.1\0evil", 14), refusedPort, false},
    };
    // ConnectionTimeout derives from ConnectionError, so its handler has to come first; in the
    // other order the base handler would take both and the two kinds could not be told apart.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = std::chrono::steady_clock::now();
        try {
            // A limit twice the patience: a client that waited for it would fail
            // the check below however slow the machine.
            Client client(row.host, row.port, 2 * kPatienceSeconds);
            FAIL() << "connected";
        } catch (const Client::ConnectionTimeout& e) {
            EXPECT_TRUE(row.timeout);
            EXPECT_EQ(e.getMessage(), row.host + ":" + std::to_string(row.port));
        } catch (const Client::ConnectionError& e) {
            EXPECT_FALSE(row.timeout);
            EXPECT_STREQ(e.what(), "ConnectionError");
            EXPECT_EQ(e.getMessage(), row.host + ":" + std::to_string(row.port));
        }
        // The limit given to the client is 2 * kPatienceSeconds, so staying under half of it shows
        // that the failure itself ended the attempt, not the timer.
        EXPECT_LT(SecondsSince(start), kPatienceSeconds) << "waited for the limit";
    }
}

TEST(ClientConnectionTest, EmptyHostNameConnectsToTheLocalHost)
{
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Ping"});
        connection.waitForClose();
    });
    Client client("", peer.port(), kPatienceSeconds);
    EXPECT_TRUE(client.hasCommandImpl("T.Ping"));
}

// The time limit covers the wait for the command list as well as the connect: here the peer
// accepts at once and then stays silent. The constructor must give up by itself and also close the
// socket, because no Client object comes into being whose destructor could do so later.
TEST(ClientConnectionTest, ServerThatNeverListsItsCommandsIsDroppedAfterTheTimeLimit)
{
    // Carries the result of waitForClose from the peer's script back to the test, which can then
    // wait for it with a bound.
    std::promise<bool> closedByClient;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.readRequest(); // discovery, never answered
        closedByClient.set_value(connection.waitForClose());
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Client("127.0.0.1", peer.port(), 1), MessageClient::ConnectionError);
    const double waited = SecondsSince(start);
    // The limit is 1 second; 0.9 leaves a margin for timer and clock granularity while still
    // proving that the client did wait.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, kPatienceSeconds);

    std::future<bool> closed = closedByClient.get_future();
    ASSERT_EQ(closed.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(closed.get()) << "the connection was left open";
}

// The limit is generous here, so the exception has to come from the closed socket. Together with
// the silent server above it shows that both ways of never getting the list end in the same
// exception type.
TEST(ClientConnectionTest, ConnectionLostBeforeTheCommandListIsAConnectionLoss)
{
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.readRequest();
        connection.close();
    });
    EXPECT_THROW(Client("127.0.0.1", peer.port(), kPatienceSeconds), MessageClient::ConnectionError);
}

// Holds back all replies until three requests are in, then answers c, b, a. Matching replies to
// calls by arrival would give the first caller "echo c"; only matching by message id gives each
// its own text.
TEST(ClientConnectionTest, RepliesReachTheirCallersWhateverTheirOrder)
{
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        std::vector<Request> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(connection.readRequest());
        }
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            connection.reply(*it, Pack("echo " + ArgumentOf(*it)));
        }
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);

    std::vector<std::future<std::string>> replies;
    for (const char* text : {"a", "b", "c"}) {
        replies.push_back(client.sendImpl("T.Echo", Pack(std::string(text))));
    }
    ASSERT_TRUE(AllReady(replies));
    EXPECT_EQ(ValueOf(replies[0]), "echo a");
    EXPECT_EQ(ValueOf(replies[1]), "echo b");
    EXPECT_EQ(ValueOf(replies[2]), "echo c");
}

// Two framing cases in one: a frame that arrives in pieces, and one read that holds the end of one
// frame and the start of the next. A header is 12 bytes, so chunks of 12 end exactly behind the
// first header, 13 takes one payload byte with it, and smaller ones cut the header itself. The
// size of 1000000 exceeds both frames together and writes them in one go.
TEST(ClientConnectionTest, RepliesSplitOrJoinedOnTheWireArriveWhole)
{
    // Two replies written back to back in chunks of each size; the second is
    // larger than one read of the connection takes.
    const std::string large(70000, 'L');
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{12}, std::size_t{13}, std::size_t{1000000}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({"T.Echo"});
            // Both requests are read before anything is written, so that the two replies can go
            // out as one run of bytes. The ids keep each reply tied to its call.
            Request first = connection.readRequest();
            Request second = connection.readRequest();
            const std::string bytes = Frame(first.id, ReplyPayload(100, Pack(std::string("small")))) +
                                      Frame(second.id, ReplyPayload(100, Pack(large)));
            for (std::size_t at = 0; at < bytes.size(); at += chunk) {
                connection.writeRaw(bytes.substr(at, chunk));
            }
            connection.waitForClose();
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        std::vector<std::future<std::string>> replies;
        replies.push_back(client.sendImpl("T.Echo", Pack(std::string("a"))));
        replies.push_back(client.sendImpl("T.Echo", Pack(std::string("b"))));
        ASSERT_TRUE(AllReady(replies));
        EXPECT_EQ(ValueOf(replies[0]), "small");
        EXPECT_EQ(ValueOf(replies[1]), large);
    }
}

// Each header is wrong in one field only, so that one check at a time is exercised. The version
// and options rows claim a length of 0x0c = 12, which is a header without payload and valid by
// itself. The lower bound is probed with 0x0b = 11, one less than the header needs, the upper one
// with 0x06400001 = 104857601, one byte more than 100 MiB.
TEST(ClientConnectionTest, RefusedReplyHeaderEndsTheConnection)
{
    struct Row {
        const char* name;
        // Built with an explicit length of 12, because the zero bytes inside would end a plain C
        // string early.
        std::string header;
    };
    // Version, flags, options (2), id (4), total length (4).
    const Row rows[] = {
        {"version 2", std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0c", 12)},
        {"options set", std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x0c", 12)},
        {"length below the header", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0b", 12)},
        {"length above the limit", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x06\x40\x00\x01", 12)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({"T.Echo"});
            // The call has to be on the wire before the bad header goes out, so that there is a
            // waiting future for the loss to fail.
            connection.readRequest();
            connection.writeRaw(row.header);
            connection.waitForClose();
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
        ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
        EXPECT_THROW(reply.get(), Client::ConnectionError);
    }
}

// A connection the server ended by sending what cannot be read says so, in the
// call that was waiting and in every later one; a plain loss gives the address.
TEST(ClientConnectionTest, ALostConnectionSaysWhatEndedIt)
{
    struct Row {
        const char* name;
        // What the peer sends in place of a reply. Empty means that it sends nothing and closes
        // the connection.
        std::string frame;
        // The start of the text expected after the address, empty for a plain loss. The
        // decompression row ends at the opening bracket because the detail that follows comes from
        // the decompressor and is not pinned here.
        std::string reason;
    };
    const Row rows[] = {
        {"invalid header", std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0c", 12),
         "connection lost: the server sent a frame with an invalid header"},
        {"undecompressible body", Frame(0, "not zlib", MessageProtocol::kFlagCompressed),
         "connection lost: the server sent a frame that cannot be decompressed ("},
        {"closed", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({"T.Echo"});
            connection.readRequest();
            if (row.frame.empty()) {
                connection.close();
            } else {
                connection.writeRaw(row.frame);
                connection.waitForClose();
            }
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        const std::string address = "127.0.0.1:" + std::to_string(peer.port());
        // The first round sends the request that provokes the loss; the second runs when the
        // connection is already gone. The script reads only one request after discovery, so the
        // later call can get its error only from what the client remembers of the loss.
        for (const char* call : {"waiting", "later"}) {
            SCOPED_TRACE(call);
            std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
            ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
            try {
                reply.get();
                ADD_FAILURE() << "no error";
            } catch (const Client::ConnectionError& error) {
                const std::string expected = row.reason.empty() ? address : address + ": " + row.reason;
                // Compares the beginning only. substr cuts at the end of a shorter message instead
                // of throwing, so such a message shows up as a plain mismatch.
                EXPECT_EQ(error.getMessage().substr(0, expected.size()), expected);
                // Closes the gap the prefix check leaves: a plain loss must give the bare address
                // with nothing behind it, and the other rows must give more than that.
                EXPECT_EQ(row.reason.empty(), error.getMessage() == address) << error.getMessage();
            }
        }
    }
}

TEST(ClientConnectionTest, ReplyLongerThanManyReadsArrivesWhole)
{
    // The extra 7 bytes keep the length off any round buffer size, so the last read is unlikely to
    // end on a full buffer.
    const std::string large(1024 * 1024 + 7, 'L');
    ScriptedPeer peer([&](PeerConnection& connection) {
        Request request = connection.readRequest();
        // Answers discovery by hand: the command list is an ordinary reply whose value is a vector
        // of strings.
        connection.reply(request, Pack(std::vector<std::string>{"T.Echo"}));
        request = connection.readRequest();
        connection.reply(request, Pack(large));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(ValueOf(reply), large);
}

// A header may claim far more than ever arrives, so memory has to follow the bytes received. The
// peer sends a valid start, overstates the length, then closes; the test looks at the largest
// single allocation made in between.
TEST(ClientConnectionTest, ReplyBufferGrowsWithWhatArrivedNotWithWhatTheHeaderClaims)
{
    // The largest frame a reader accepts, of which only the start ever comes.
    std::string claim = Frame(0, std::string(256 * 1024, 'x'));
    // Overwrites the total length at offset 8 of the header, most significant byte first: i = 0
    // shifts by 24 and i = 3 by 0, and the cast keeps the low 8 bits.
    for (int i = 0; i < 4; ++i) {
        claim[8 + i] = static_cast<char>(MessageProtocol::kMaxReceivedFrameBytes >> (24 - 8 * i));
    }

    std::promise<void> sent;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        connection.readRequest();
        // Reset only now, so that allocations made while connecting, during discovery and for
        // building the claim do not count.
        Testing::ResetLargestAllocation();
        connection.writeRaw(claim);
        sent.set_value();
        connection.close();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
    EXPECT_THROW(reply.get(), Client::ConnectionError);
    // The reply can fail only after the peer has closed, which comes after the promise is set, so
    // this normally returns at once. It makes certain that the whole write lies before the
    // measurement.
    sent.get_future().wait();
    // Four times the bytes sent leaves room for a buffer that grows by doubling. An allocation of
    // the claimed length would break the bound, since frames of 2000000 bytes are accepted
    // elsewhere in these tests.
    EXPECT_LT(Testing::LargestAllocationBytes(), 4 * claim.size());
}

// A stray reply must cost neither the connection nor the call that is waiting. It is sent ahead of
// the real one, so once "mine" has arrived the client has already dealt with the stray and the log
// can be checked without another wait.
TEST(ClientConnectionTest, ReplyWithAnUnknownIdIsLoggedAndDropped)
{
    LogCapture log(Logging::ERROR);
    // Written by the peer's script and read by the test, hence atomic.
    std::atomic<std::uint32_t> strayId{0};
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        Request request = connection.readRequest();
        // Only one call is outstanding, so an id 1000 above it belongs to nobody.
        strayId = request.id + 1000;
        connection.writeRaw(Frame(strayId.load(), ReplyPayload(100, Pack(std::string("stray")))));
        connection.reply(request, Pack(std::string("mine")));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);

    std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(ValueOf(reply), "mine");
    EXPECT_TRUE(log.contains(Logging::ERROR,
                             "Client received response with unknown message id: " + std::to_string(strayId.load())));
}

TEST(ClientConnectionTest, CompressedReplyIsDeliveredDecompressed)
{
    const std::string big(200000, 'z');
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Big"});
        Request request = connection.readRequest();
        // Sent uncompressed, so that the frame itself is larger than what a
        // connection keeps between replies.
        connection.writeRaw(Frame(request.id, ReplyPayload(100, Pack(big)), 0x00));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<std::string> reply = client.sendImpl("T.Big", RecursiveAttribute(std::vector<RecursiveAttribute>{}));
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(ValueOf(reply), big);
}

// The buffer a large reply arrived in must not stay with the connection: with
// thousands of results refreshed at once that is megabytes held for good.
TEST(ClientConnectionTest, ALargeReplysBufferIsHandedBackOnceTheReplyIsDelivered)
{
    const std::string big(2000000, 'z');
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Big", "T.Echo"});
        // This first small exchange comes before the baseline is taken, so that whatever the first
        // call allocates and the connection keeps is not blamed on the large reply.
        connection.reply(connection.readRequest(), Pack(std::string("before")));
        Request request = connection.readRequest();
        // Sent uncompressed, so that the frame itself is larger than what a
        // connection keeps between replies.
        connection.writeRaw(Frame(request.id, ReplyPayload(100, Pack(big)), 0x00));
        // By the time this request is read, the script's own framed copy of the large reply, a
        // temporary of the write above, is gone and cannot count against the client.
        connection.reply(connection.readRequest(), Pack(std::string("after")));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    // Waits, decodes and returns by value, so that neither the future nor the raw reply outlives
    // the call and adds to the measured bytes.
    const auto call = [&client](const std::string& command, const RecursiveAttribute& argument) {
        std::future<std::string> reply = client.sendImpl(command, argument);
        EXPECT_EQ(reply.wait_for(kPatience), std::future_status::ready);
        return ValueOf(reply);
    };
    EXPECT_EQ(call("T.Echo", Pack(std::string("x"))), "before");
    const long long heldBefore = Testing::LiveAllocationBytes();
    // Keeps only the size; the decoded string is freed at the end of the statement, before the
    // second measurement.
    EXPECT_EQ(call("T.Big", RecursiveAttribute(std::vector<RecursiveAttribute>{})).size(), big.size());
    EXPECT_EQ(call("T.Echo", Pack(std::string("x"))), "after");
    // A quarter of 2000000 is 500000 bytes: enough slack for small leftovers, too little for a
    // buffer that still has the size of the large reply.
    EXPECT_LT(Testing::LiveAllocationBytes() - heldBefore, static_cast<long long>(big.size() / 4));
}

// The frame has a valid header and the id of a waiting call, but its body is flagged compressed
// and is not zlib data. The client gives up the connection, not just this reply, and the waiting
// call gets the loss through the mapper.
TEST(ClientConnectionTest, CorruptCompressedReplyEndsTheConnection)
{
    LogCapture log(Logging::ERROR);
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        Request request = connection.readRequest();
        connection.writeRaw(Frame(request.id, "definitely not zlib", 0x01));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    client.setExceptionMapper(TranslateRpcErrors);

    std::future<std::string> reply = client.sendImpl("T.Echo", Pack(std::string("x")));
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready);
    EXPECT_THROW(reply.get(), Translated);
    EXPECT_TRUE(log.contains(Logging::CRITICAL, "RPC Error: Message decompression failed. Reason: "));

    // The loss is stored: a later call fails at once, through the mapper.
    std::future<std::string> later = client.sendImpl("T.Echo", Pack(std::string("y")));
    ASSERT_EQ(later.wait_for(kPatience), std::future_status::ready);
    try {
        later.get();
        FAIL() << "a call on a failed connection succeeded";
    } catch (const Translated& e) {
        EXPECT_STREQ(e.what(), "ConnectionError");
    }
}

// Uses the order of requests as proof that nothing was sent: the first request the peer sees after
// discovery has to be T.Ping. Had the refused command reached the wire, its name would be recorded
// instead.
TEST(ClientConnectionTest, UnlistedCommandIsRefusedLocallyAndNothingIsSent)
{
    std::promise<std::string> firstRequest;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({"T.Ping"});
        Request request = connection.readRequest();
        // Set before the reply goes out, so the name is available once the ping's future is ready.
        firstRequest.set_value(request.name);
        connection.reply(request, Pack(1));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    client.setExceptionMapper(TranslateRpcErrors);

    EXPECT_FALSE(client.hasCommandImpl("Stream.Start"));
    std::future<std::string> refused = client.sendImpl("Stream.Start", Pack(RemoteId(1LL)));
    // Waits for zero seconds: the refusal is decided locally and has to be in the future when
    // sendImpl returns. It arrives there as an error, mapped like any other, and is not thrown by
    // sendImpl.
    ASSERT_EQ(refused.wait_for(0s), std::future_status::ready);
    try {
        refused.get();
        FAIL() << "an unlisted command was accepted";
    } catch (const Translated& e) {
        EXPECT_STREQ(e.what(), "UnknownCommand");
    }

    std::future<std::string> ping = client.sendImpl("T.Ping", RecursiveAttribute(std::vector<RecursiveAttribute>{}));
    ASSERT_EQ(ping.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(firstRequest.get_future().get(), "T.Ping");
}

// Runs an event loop on its own thread for the tests that drive the connection
// directly; stops and joins it on every exit path.
class LoopThread {
public:
    // The work guard keeps run() from returning while nothing is queued; without it the thread
    // could end before a test posts its first task.
    LoopThread() : work_(boost::asio::make_work_guard(loop)) {}
    // Stop comes before join, because the guard would otherwise keep run() going and the join
    // would never return. The thread is not joinable if start() was never called.
    ~LoopThread()
    {
        loop.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Call it once: assigning to a std::thread that is still joinable terminates the process.
    void start()
    {
        thread_ = std::thread([this] { loop.run(); });
    }

    // Declared first because work_ is built from it and the thread runs it; members are destroyed
    // in reverse order, so the loop outlives both.
    boost::asio::io_context loop;

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// Works on MessageClient directly, which sends no discovery request, so the first three requests
// the peer reads are the three sends. They end with the loss, each through its own callback, in
// the order of their ids.
TEST(ClientConnectionTest, ServerClosingFailsPendingCallbacksInAscendingIdOrder)
{
    LogCapture log(Logging::ERROR);
    ScriptedPeer peer([](PeerConnection& connection) {
        for (int i = 0; i < 3; ++i) {
            connection.readRequest();
        }
        connection.close();
    });
    LoopThread io;
    std::shared_ptr<MessageClient> connection =
        MessageClient::Create(io.loop, "127.0.0.1", peer.port(), kPatienceSeconds);
    io.start();

    // Written on the I/O thread; read here once `allFailed` is ready.
    std::vector<std::uint32_t> sent;
    // Filled by the callbacks in the order they run, each adding the id of its own request.
    // Equality with `sent`, itself checked to be ascending, therefore proves the order of failure.
    std::vector<std::uint32_t> failed;
    std::promise<void> allFailed;
    boost::asio::post(io.loop, [&] {
        // One task: all three are registered before the loss can be seen.
        for (std::size_t i = 0; i < 3; ++i) {
            // The id is known only when send returns, while the callback looks it up in `sent`.
            // That works because the callback runs in a later task of the same thread, never
            // inside send.
            sent.push_back(connection->send(
                RequestPayload("T.Echo"),
                [&, i](Expected<std::string> outcome) {
                    // `i` is captured by value since each callback outlives its loop pass. The
                    // outcome holds an error here, which get() throws.
                    EXPECT_THROW(outcome.get(), MessageClient::ConnectionError);
                    failed.push_back(sent.at(i));
                    if (failed.size() == 3) {
                        allFailed.set_value();
                    }
                },
                false));
        }
    });
    std::future<void> done = allFailed.get_future();
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_EQ(failed, sent);

    // With the connection gone, send itself throws and the callback is not used. The promise
    // brings the verdict back from the I/O thread, including whether the exception names the
    // peer's port.
    std::promise<bool> laterSendRefused;
    boost::asio::post(io.loop, [&] {
        try {
            connection->send(
                RequestPayload("T.Echo"), [](Expected<std::string>) {}, false);
            laterSendRefused.set_value(false);
        } catch (const MessageClient::ConnectionError& e) {
            laterSendRefused.set_value(e.port == peer.port());
        }
    });
    std::future<bool> refused = laterSendRefused.get_future();
    ASSERT_EQ(refused.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(refused.get());
    EXPECT_TRUE(
        log.contains(Logging::ERROR, "RPC::MessageProtocol::MessageClient: send failed because socket is not open."));
}

// The later call is added to the three that were waiting, so that one loop holds all four to the
// same mapped error.
TEST(ClientConnectionTest, LostConnectionFailsWaitingCallsAndEveryLaterCall)
{
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        for (int i = 0; i < 3; ++i) {
            connection.readRequest();
        }
        connection.close();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    client.setExceptionMapper(TranslateRpcErrors);

    std::vector<std::future<std::string>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(client.sendImpl("T.Echo", Pack(std::string("x"))));
    }
    ASSERT_TRUE(AllReady(waiting));
    std::future<std::string> later = client.sendImpl("T.Echo", Pack(std::string("y")));
    ASSERT_EQ(later.wait_for(kPatience), std::future_status::ready);
    waiting.push_back(std::move(later));
    // One loss, one error: the calls on the wire fail like the later one, mapped.
    for (std::future<std::string>& reply : waiting) {
        try {
            reply.get();
            FAIL() << "a call on a lost connection succeeded";
        } catch (const Translated& e) {
            EXPECT_STREQ(e.what(), "ConnectionError");
        }
    }
}

// Four threads make 800 calls while the peer answers 50 and hangs up, so the loss falls somewhere
// among calls being sent, waiting or not yet made. Each future must still become ready, with
// either "v" or the mapped error; which call gets which is left open.
TEST(ClientConnectionTest, CallsRacingAConnectionLossNeverWaitForEver)
{
    constexpr int kAnswered = 50;
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 200;
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        for (int i = 0; i < kAnswered; ++i) {
            Request request = connection.readRequest();
            connection.reply(request, Pack(ArgumentOf(request)));
        }
        connection.close();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    client.setExceptionMapper(TranslateRpcErrors);

    // Shared by all callers, so that even many hung calls delay the test by about kPatience in
    // total.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::atomic<int> unexpected{0};
    std::atomic<int> hung{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&] {
            std::vector<std::future<std::string>> replies;
            for (int i = 0; i < kCallsPerThread; ++i) {
                // Stands outside the try below: a loss has to arrive through the future, as an
                // exception leaving the thread function would terminate the process.
                replies.push_back(client.sendImpl("T.Echo", Pack(std::string("v"))));
            }
            for (std::future<std::string>& reply : replies) {
                if (reply.wait_until(deadline) != std::future_status::ready) {
                    ++hung;
                    continue;
                }
                try {
                    // A loss was mapped before it was stored, so ValueOf throws Translated from
                    // get(), although it decodes with the default mapper.
                    if (ValueOf(reply) != "v") {
                        ++unexpected;
                    }
                } catch (const Translated&) {
                } catch (...) {
                    ++unexpected;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    // The threads only count, and the checks are made here after all have been joined.
    EXPECT_EQ(hung.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
}

// Expects exactly one line each for discovery, an answered call and one whose client goes away
// first. The echo is waited for before T.Hold is sent, which fixes the order of the lines. No
// reply is decoded, so the timing cannot depend on the caller fetching its result.
TEST(ClientConnectionTest, EveryCallLogsItsDurationOnceAlsoWhenItsReplyNeverCame)
{
    LogCapture log(Logging::INFO);
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo", "T.Hold"});
        Request echo = connection.readRequest();
        connection.reply(echo, Pack(ArgumentOf(echo)));
        connection.readRequest(); // T.Hold, never answered
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<std::string> echo = client->sendImpl("T.Echo", Pack(std::string("x")));
    ASSERT_EQ(echo.wait_for(kPatience), std::future_status::ready);
    std::future<std::string> unanswered = client->sendImpl("T.Hold", Pack(std::string("y")));
    // Destroying the client ends T.Hold, so its duration has to be in the log before the lines are
    // read.
    client.reset();

    // Has to match the entire message: "RPC: T.Echo 12 us" yields T.Echo, while other INFO lines
    // are passed over.
    const std::regex line(R"(RPC: (\S+) \d+ us)");
    std::vector<std::string> timed;
    for (const Logging::LogMessage& message : log.lines()) {
        std::smatch match;
        if (message.first == Logging::INFO && std::regex_match(message.second, match, line)) {
            timed.push_back(match[1]);
        }
    }
    EXPECT_EQ(timed, (std::vector<std::string>{"RPC.Server.GetCommands", "T.Echo", "T.Hold"}));
}

// The peer reads the call and then only waits for the connection to close, so nothing but the
// client's own destruction can end it. The destructor must neither wait for a reply nor leave the
// future unanswered.
TEST(ClientConnectionTest, DestroyingAClientWhoseServerHangsReturnsAndFailsItsCalls)
{
    ScriptedPeer peer([](PeerConnection& connection) {
        connection.answerDiscovery({"T.Echo"});
        connection.readRequest(); // never answered
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<std::string> pending = client->sendImpl("T.Echo", Pack(std::string("x")));

    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(SecondsSince(start), kPatienceSeconds) << "destroying the client waited for its server";

    // Zero seconds, because the error must already be stored when the destructor returns; nobody
    // is left to store it afterwards.
    ASSERT_EQ(pending.wait_for(0s), std::future_status::ready) << "a call outlived its client without an answer";
    EXPECT_THROW(pending.get(), Client::ConnectionError);
}

} // namespace
} // namespace Korbalux::RPC
