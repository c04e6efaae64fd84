// A simulated TCP connection to a service or a loopback endpoint, driven
// directly on a loop of the test's own: what a large send costs one turn of
// the loop, how a reset and a far end that closed show to the reader and the
// sender, the telnet service's lines whatever pieces they come in, and how an
// endpoint sees each way of ending the connection.

#include "sim/tcp/ByteStream.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "sim/tcp/TcpServices.h"
#include "tests/Patience.h"

namespace sim {
namespace {

using Korbalux::RPC::RecursiveAttribute;

// What a deferred answer was given: nothing yet, a value or an error.
struct Outcome {
    bool answered = false;
    std::optional<RecursiveAttribute> value;
    std::exception_ptr error;

    std::string text() const
    {
        std::string bytes;
        Korbalux::RPC::Unpack(*value, bytes);
        return bytes;
    }
    bool failedWithReset() const
    {
        if (!error) {
            return false;
        }
        try {
            std::rethrow_exception(error);
        } catch (const Korbalux::Communication::TCPConnectionResetByPeer&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

CommandContext::Answer AnswerInto(const std::shared_ptr<Outcome>& outcome)
{
    return {[outcome](RecursiveAttribute value) {
                outcome->answered = true;
                outcome->value = std::move(value);
            },
            [outcome](std::exception_ptr error) {
                outcome->answered = true;
                outcome->error = std::move(error);
            }};
}

// Counts what it is handed, and echoes nothing.
class CountingService final : public TcpService {
public:
    explicit CountingService(std::size_t& count) : count_(count) {}
    void received(ByteStream&, std::string_view bytes) override { count_ += bytes.size(); }
    void ended(ByteStream& stream) override { stream.finish(); }

private:
    std::size_t& count_;
};

// A real endpoint on the test's loop: accepts one connection, reads nothing
// until told to (its small window leaves what it does not read waiting on the
// sender's side), then reads to the end and records how the stream ended.
class LoopbackEndpoint {
public:
    explicit LoopbackEndpoint(boost::asio::io_context& loop) : acceptor_(loop), socket_(loop)
    {
        acceptor_.open(boost::asio::ip::tcp::v4());
        acceptor_.set_option(boost::asio::socket_base::receive_buffer_size(64 * 1024));
        acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        acceptor_.async_accept(socket_, [this](const boost::system::error_code& error) { accepted = !error; });
    }

    boost::asio::ip::tcp::endpoint where() const { return acceptor_.local_endpoint(); }

    void startReading()
    {
        socket_.async_read_some(
            boost::asio::buffer(buffer_), [this](const boost::system::error_code& error, std::size_t count) {
                received.append(buffer_.data(), count);
                if (error == boost::asio::error::eof) {
                    ending = "eof";
                } else if (error) {
                    ending = error == boost::asio::error::connection_reset ? "reset" : error.message();
                } else {
                    startReading();
                }
            });
    }

    bool accepted = false;
    std::string received;
    // "eof", "reset" or another error's text, once the stream ended.
    std::optional<std::string> ending;

private:
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket socket_;
    std::array<char, 65536> buffer_{};
};

// Bytes whose every prefix differs from the same length of another offset.
std::string Payload(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 251);
    }
    return bytes;
}

class ByteStreamTest : public ::testing::Test {
protected:
    std::shared_ptr<Outcome> Send(std::string bytes)
    {
        auto outcome = std::make_shared<Outcome>();
        stream->send(std::move(bytes), AnswerInto(outcome));
        return outcome;
    }
    std::shared_ptr<Outcome> Receive()
    {
        auto outcome = std::make_shared<Outcome>();
        stream->receive(AnswerInto(outcome));
        return outcome;
    }

    // Runs the loop until `done`; false if it did not come within the patience.
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + BurstmillTesting::kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            loop.restart();
            loop.run_one_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Runs the loop until nothing is left to do: a connection the stream let
    // go of holds nothing on it.
    void RunToTheEnd()
    {
        loop.restart();
        loop.run_for(BurstmillTesting::kPatience);
    }

    void OpenTo(LoopbackEndpoint& endpoint)
    {
        const auto opened = std::make_shared<Outcome>();
        stream->openLoopback(loop, endpoint.where(), AnswerInto(opened));
        ASSERT_TRUE(RunUntil([&] { return opened->answered && endpoint.accepted; }));
        ASSERT_FALSE(opened->error);
    }

    boost::asio::io_context loop;
    std::shared_ptr<ByteStream> stream = ByteStream::Make();
};

TEST_F(ByteStreamTest, ALargeSendReachesTheServiceOneSliceForEachTurnOfTheLoop)
{
    std::size_t handed = 0;
    stream->openService(loop, std::make_unique<CountingService>(handed));
    const std::size_t total = 3 * ByteStream::kServiceSliceBytes + 5;
    const std::shared_ptr<Outcome> taken = Send(std::string(total, 'x'));
    EXPECT_EQ(handed, ByteStream::kServiceSliceBytes);
    for (std::size_t turn = 2; turn <= 4; ++turn) {
        EXPECT_FALSE(taken->answered);
        ASSERT_EQ(loop.run_one(), 1u);
        EXPECT_EQ(handed, std::min(total, turn * ByteStream::kServiceSliceBytes));
    }
    EXPECT_EQ(loop.poll(), 0u);
    // Answered once the service has all of it.
    EXPECT_TRUE(taken->answered);
}

TEST_F(ByteStreamTest, ASendIsAnsweredOnceWhatCameBackLeavesRoomAgain)
{
    stream->openService(loop, MakeEchoService());
    Send(std::string(ByteStream::kBufferedBytesLimit, 'x'));
    loop.run();
    // The echo holds the limit: the next send waits for a reader.
    const std::shared_ptr<Outcome> next = Send("y");
    loop.run();
    EXPECT_FALSE(next->answered);
    EXPECT_EQ(stream->takeAll().size(), ByteStream::kBufferedBytesLimit);
    EXPECT_TRUE(next->answered);
    EXPECT_FALSE(next->error);
    EXPECT_EQ(stream->takeAll(), "y");
}

TEST_F(ByteStreamTest, AResetHandsOverWhatCameBeforeThenFailsReceivesAndSends)
{
    stream->openService(loop, MakeEchoService());
    Send("abc");
    stream->reset();
    EXPECT_EQ(Receive()->text(), "abc");
    EXPECT_TRUE(Receive()->failedWithReset());
    EXPECT_THROW(stream->send("more", std::nullopt), Korbalux::Communication::TCPConnectionResetByPeer);
    EXPECT_EQ(stream->state(), TcpState::Closed);
}

TEST_F(ByteStreamTest, AFarEndThatClosedResetsTheConnectionWhenMoreBytesReachIt)
{
    struct Row {
        const char* name;
        std::vector<std::string> sends;
        // Whether the last send is refused.
        bool lastRefused;
    };
    for (const Row& row :
         {Row{"in a later send", {"exit\n", "more"}, true}, Row{"after exit in the same send", {"exit\nmore"}, true},
          Row{"nothing after exit", {"exit\n"}, false}}) {
        SCOPED_TRACE(row.name);
        stream = ByteStream::Make();
        stream->openService(loop, MakeTelnetService());
        std::shared_ptr<Outcome> last;
        for (const std::string& bytes : row.sends) {
            if (stream->failure()) {
                break;
            }
            try {
                last = Send(bytes);
            } catch (const Korbalux::Communication::TCPConnectionResetByPeer&) {
                last = std::make_shared<Outcome>();
                last->answered = true;
                last->error = std::current_exception();
            }
        }
        ASSERT_TRUE(last->answered);
        EXPECT_EQ(last->failedWithReset(), row.lastRefused);
        // The answer to "exit" is handed over either way, then how it ended.
        EXPECT_EQ(Receive()->text(), std::string(kTelnetGreeting) + "bye\r\n");
        const std::shared_ptr<Outcome> end = Receive();
        if (row.lastRefused) {
            EXPECT_TRUE(end->failedWithReset());
        } else {
            EXPECT_EQ(end->text(), "");
        }
    }
}

TEST_F(ByteStreamTest, TelnetLinesAreAnsweredWhateverPiecesTheyComeIn)
{
    stream->openService(loop, MakeTelnetService());
    stream->takeAll();
    for (const char* piece : {"he", "llo\r", "\n", "", "a\nb\r\n"}) {
        Send(piece);
    }
    EXPECT_EQ(stream->takeAll(), "hello\r\n> a\r\n> b\r\n> ");
}

TEST_F(ByteStreamTest, ALoopbackEndpointSeesTheConnectionEndAsTheNearEndEndedIt)
{
    enum class Ending { Close, Abort, Abandon };
    struct Row {
        const char* name;
        bool connectedFirst;
        bool shutFirst;
        Ending ending;
        // Every byte then the end of the stream, or a reset.
        bool whole;
    };
    const std::string payload = Payload(3u << 20);
    for (const Row& row : {
             Row{"closed", true, false, Ending::Close, true},
             Row{"closed while connecting", false, false, Ending::Close, true},
             Row{"closed after a shutdown", true, true, Ending::Close, true},
             Row{"aborted after a shutdown", true, true, Ending::Abort, true},
             Row{"aborted", true, false, Ending::Abort, false},
             Row{"abandoned", true, false, Ending::Abandon, false},
             Row{"abandoned after a shutdown", true, true, Ending::Abandon, false},
         }) {
        SCOPED_TRACE(row.name);
        stream = ByteStream::Make();
        LoopbackEndpoint endpoint(loop);
        if (row.connectedFirst) {
            OpenTo(endpoint);
        } else {
            stream->openLoopback(loop, endpoint.where(), std::nullopt);
        }
        // Everything is still queued when the connection ends.
        const std::shared_ptr<Outcome> taken = Send(payload);
        if (row.shutFirst) {
            stream->shutdown();
        }
        switch (row.ending) {
        case Ending::Close:
            stream->close();
            break;
        case Ending::Abort:
            stream->abort(std::make_exception_ptr(Korbalux::Communication::TCPConnectionAborted()));
            break;
        case Ending::Abandon:
            stream->abandon();
            break;
        }
        EXPECT_TRUE(taken->answered);
        EXPECT_EQ(stream->state(), TcpState::Closed);
        ASSERT_TRUE(RunUntil([&] { return endpoint.accepted; }));
        endpoint.startReading();
        ASSERT_TRUE(RunUntil([&] { return endpoint.ending.has_value(); }));
        if (row.whole) {
            EXPECT_EQ(*endpoint.ending, "eof");
            EXPECT_EQ(endpoint.received.size(), payload.size());
            EXPECT_TRUE(endpoint.received == payload);
        } else {
            EXPECT_EQ(*endpoint.ending, "reset");
            EXPECT_LT(endpoint.received.size(), payload.size());
            EXPECT_EQ(payload.compare(0, endpoint.received.size(), endpoint.received), 0);
        }
        // Delivered or reset, the connection is let go of.
        RunToTheEnd();
        EXPECT_EQ(stream.use_count(), 1);
    }
}

TEST_F(ByteStreamTest, AClosedConnectionWhoseEndpointStopsReadingIsResetOnceItStalledForTheLimit)
{
    stream->setCloseStallLimit(std::chrono::milliseconds(50));
    LoopbackEndpoint endpoint(loop);
    OpenTo(endpoint);
    // More than the endpoint's window and both sides' buffers hold.
    const std::string payload = Payload(16u << 20);
    const std::shared_ptr<Outcome> taken = Send(payload);
    EXPECT_FALSE(taken->answered);
    stream->close();
    // Its bytes are queued: the close takes them.
    EXPECT_TRUE(taken->answered);
    EXPECT_FALSE(taken->error);
    // The endpoint reads nothing meanwhile: the stream gives up on it.
    RunToTheEnd();
    EXPECT_EQ(stream.use_count(), 1);
    endpoint.startReading();
    ASSERT_TRUE(RunUntil([&] { return endpoint.ending.has_value(); }));
    EXPECT_EQ(*endpoint.ending, "reset");
    EXPECT_LT(endpoint.received.size(), payload.size());
    EXPECT_EQ(payload.compare(0, endpoint.received.size(), endpoint.received), 0);
}

} // namespace
} // namespace sim
