// A simulated TCP connection to a service, driven directly on a loop of the
// test's own: what a large send costs one turn of the loop, how a reset and a
// far end that closed show to the reader and the sender, and the telnet
// service's lines whatever pieces they come in.

#include "sim/tcp/ByteStream.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "sim/tcp/TcpServices.h"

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

} // namespace
} // namespace sim
