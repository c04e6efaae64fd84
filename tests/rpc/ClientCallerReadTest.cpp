// A synchronous call on a quiet connection writes its request and reads its
// reply on the calling thread; whatever else is in flight meanwhile (a second
// caller, an asynchronous request) goes through the input/output thread. These
// tests drive the hand-over between the two readers with a scripted server:
// replies for the other side read by the caller, a reply cut in two by the end
// of the caller's turn, the connection ending or timing out under the caller,
// and an interruption while the caller sleeps on the socket. They hold whichever
// way calls are made (BURSTMILL_RPC_SYNC_VIA_IO_THREAD=1 forces the older one).

#include "rpc/Client.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::Communication::CallerReadTest {
struct Echo {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};
} // namespace Korbalux::Communication::CallerReadTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
using Echo = Communication::CallerReadTest::Echo;

const std::string kEcho = GetTypeName(Identity<Echo>{});

// The text of a synchronous call (an argument list) or of sendImpl (a string).
std::string TextOf(const Request& request)
{
    std::string text;
    try {
        UnpackStruct(request.arguments, std::tie(text));
    } catch (const std::exception&) {
        Unpack(request.arguments, text);
    }
    return text;
}

// The reply frame that echoes `request`, `text` in place of what it sent.
std::string EchoFrame(const Request& request, const std::string& text)
{
    return Frame(request.id, ReplyPayload(100, Pack(text)));
}

// The name of the connection error `call` throws, and for a ConnectionError
// its text.
template <typename Call>
std::string ErrorOf(Call&& call)
{
    try {
        call();
    } catch (const Client::ConnectionTimeout&) {
        return "ConnectionTimeout";
    } catch (const Client::ConnectionError& error) {
        return "ConnectionError " + error.getMessage();
    }
    return "(nothing thrown)";
}

// Echoes every request until the client closes the connection.
void EchoUntilClosed(PeerConnection& connection)
{
    for (;;) {
        const Request request = connection.readRequest();
        connection.reply(request, Pack(TextOf(request)));
    }
}

// A first synchronous call is held by the server until a second request (from
// another thread's synchronous call or an asynchronous one) has arrived and been
// answered: the second reply reaches its caller while the first still waits,
// even when it is long, or cut in two around the first reply.
TEST(ClientCallerReadTest, ASecondRequestIsAnsweredWhileTheFirstCallerWaits)
{
    enum class Second { SyncFromAnotherThread, Async };
    enum class Layout { Whole, Long, CutAroundTheFirstReply };
    struct Row {
        const char* name;
        Second second;
        Layout layout;
    };
    const Row rows[] = {
        {"second caller, short reply", Second::SyncFromAnotherThread, Layout::Whole},
        {"second caller, long reply", Second::SyncFromAnotherThread, Layout::Long},
        {"asynchronous, short reply", Second::Async, Layout::Whole},
        {"asynchronous, long reply", Second::Async, Layout::Long},
        {"asynchronous, reply cut around the first", Second::Async, Layout::CutAroundTheFirstReply},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string secondText = row.layout == Layout::Whole ? "second" : std::string(300 * 1024, 's');
        std::promise<void> firstRead;
        std::promise<void> secondRead;
        std::promise<void> firstReturned;
        std::promise<void> secondReceived;
        std::future<void> firstDone = firstReturned.get_future();
        std::future<void> secondDelivered = secondReceived.get_future();
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({kEcho});
            const Request first = connection.readRequest();
            firstRead.set_value();
            const Request second = connection.readRequest();
            secondRead.set_value();
            const std::string secondFrame = EchoFrame(second, TextOf(second));
            if (row.layout == Layout::CutAroundTheFirstReply) {
                const std::size_t half = secondFrame.size() / 2;
                connection.writeRaw(EchoFrame(first, TextOf(first)) + secondFrame.substr(0, half));
                // The rest only once the first caller is through with its turn.
                if (firstDone.wait_for(kPatience) != std::future_status::ready) {
                    return;
                }
                connection.writeRaw(secondFrame.substr(half));
            } else {
                connection.writeRaw(secondFrame);
                // The first reply only once the second reached its caller.
                if (secondDelivered.wait_for(kPatience) != std::future_status::ready) {
                    return;
                }
                connection.reply(first, Pack(TextOf(first)));
            }
            EchoUntilClosed(connection);
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        std::future<std::string> first =
            std::async(std::launch::async, [&client] { return client.send<Echo>(std::string("first")); });
        ASSERT_EQ(firstRead.get_future().wait_for(kPatience), std::future_status::ready);

        std::future<std::string> second;
        if (row.second == Second::SyncFromAnotherThread) {
            second = std::async(std::launch::async, [&client, &secondText] { return client.send<Echo>(secondText); });
        } else {
            second = client.sendImpl(kEcho, Pack(secondText));
        }
        ASSERT_EQ(secondRead.get_future().wait_for(kPatience), std::future_status::ready);
        if (row.layout == Layout::CutAroundTheFirstReply) {
            ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
            EXPECT_EQ(first.get(), "first");
            firstReturned.set_value();
        }
        ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
        std::string secondReply = second.get();
        if (row.second == Second::Async) {
            secondReply = client.deserialize_maybe_result<std::string>(kEcho, secondReply);
        }
        secondReceived.set_value();
        EXPECT_EQ(secondReply.size(), secondText.size());
        EXPECT_TRUE(secondReply == secondText);
        if (row.layout != Layout::CutAroundTheFirstReply) {
            ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
            EXPECT_EQ(first.get(), "first");
        }
        EXPECT_EQ(client.send<Echo>(std::string("afterwards")), "afterwards") << "the connection still works";
    }
}

// The connection ends while a synchronous caller waits on it with an
// asynchronous request beside: both fail with the error the loss calls for,
// the text of what the server sent included, and every later call fails fast.
TEST(ClientCallerReadTest, ALossUnderTheWaitingCallerFailsItAndEverythingElse)
{
    enum class End { Close, InvalidHeader, Undecompressible, OversizedFrame, Deadline };
    struct Row {
        const char* name;
        End end;
        std::string reason; // how the error's text goes on after its name and the address
    };
    const Row rows[] = {
        {"closed", End::Close, ""},
        {"invalid header", End::InvalidHeader, ": connection lost: the server sent a frame with an invalid header"},
        {"undecompressible body", End::Undecompressible,
         ": connection lost: the server sent a frame that cannot be decompressed ("},
        {"frame above the size limit", End::OversizedFrame,
         ": connection lost: the server sent a frame with an invalid header"},
        {"time limit", End::Deadline, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::promise<void> firstRead;
        std::promise<void> bothRead;
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({kEcho});
            const Request first = connection.readRequest();
            firstRead.set_value();
            connection.readRequest();
            bothRead.set_value();
            switch (row.end) {
            case End::Close:
                connection.close();
                return;
            case End::InvalidHeader:
                connection.writeRaw(std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0c", 12));
                break;
            case End::Undecompressible:
                connection.writeRaw(Frame(first.id, "not zlib", MessageProtocol::kFlagCompressed));
                break;
            case End::OversizedFrame:
                connection.writeRaw(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x06\x40\x00\x01", 12));
                break;
            case End::Deadline:
                break;
            }
            connection.waitForClose();
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        std::future<std::string> waiting = std::async(
            std::launch::async, [&client] { return ErrorOf([&client] { client.send<Echo>(std::string("first")); }); });
        ASSERT_EQ(firstRead.get_future().wait_for(kPatience), std::future_status::ready);
        std::future<std::string> beside = client.sendImpl(kEcho, Pack(std::string("beside")));
        ASSERT_EQ(bothRead.get_future().wait_for(kPatience), std::future_status::ready);
        if (row.end == End::Deadline) {
            client.closeAt(std::chrono::steady_clock::now());
        }
        ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
        const std::string address = "127.0.0.1:" + std::to_string(peer.port());
        const std::string expected =
            row.end == End::Deadline ? "ConnectionTimeout" : "ConnectionError " + address + row.reason;
        const auto matches = [&](const std::string& outcome) {
            EXPECT_EQ(outcome.substr(0, expected.size()), expected);
            if (row.reason.empty()) {
                EXPECT_EQ(outcome, expected) << "a plain loss gives the address alone";
            }
        };
        matches(waiting.get());
        ASSERT_EQ(beside.wait_for(kPatience), std::future_status::ready);
        matches(ErrorOf([&] { beside.get(); }));
        const std::string later = ErrorOf([&] { client.send<Echo>(std::string("later")); });
        EXPECT_EQ(later.substr(0, 16), "ConnectionError ") << "a later call fails fast";
    }
}

// Ctrl-C while the caller sleeps on the socket: the wait ends, the request stays
// pending like any other, its late reply is dropped without a complaint, and
// the next call gets its own reply.
std::atomic<bool> gInterruptNow{false};
std::atomic<int> gChecksWhileArmed{0};
bool InterruptsOnceArmed() noexcept
{
    if (!gInterruptNow.load()) {
        return false;
    }
    ++gChecksWhileArmed;
    return true;
}

TEST(ClientCallerReadTest, AnInterruptionWhileTheCallerSleepsLeavesTheConnectionUsable)
{
    LogCapture log(Logging::ERROR);
    std::promise<void> firstRead;
    std::promise<void> release;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({kEcho});
        const Request first = connection.readRequest();
        firstRead.set_value();
        release.get_future().wait();
        connection.reply(first, Pack(TextOf(first)));
        const Request next = connection.readRequest();
        connection.reply(next, Pack(TextOf(next)));
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    gInterruptNow = false;
    gChecksWhileArmed = 0;
    SetInterruptionCheck(&InterruptsOnceArmed);
    std::future<void> interrupted =
        std::async(std::launch::async, [&client] { client.send<Echo>(std::string("first")); });
    ASSERT_EQ(firstRead.get_future().wait_for(kPatience), std::future_status::ready);
    // The caller asks the check before it waits and between slices of its wait:
    // armed now, the check ends the wait within a slice.
    gInterruptNow = true;
    ASSERT_EQ(interrupted.wait_for(kPatience), std::future_status::ready);
    SetInterruptionCheck(nullptr);
    EXPECT_THROW(interrupted.get(), WaitInterrupted);
    EXPECT_GE(gChecksWhileArmed.load(), 1);

    release.set_value();
    EXPECT_EQ(client.send<Echo>(std::string("next")), "next");
    EXPECT_FALSE(log.contains(Logging::ERROR, "Client received response with unknown message id"))
        << "the interrupted call's reply was not expected";
}

// Many threads calling at once on one connection, some of them also sending
// asynchronously: each reply reaches its own caller however the readers hand
// the socket over between them.
TEST(ClientCallerReadTest, CallersRacingForOneQuietConnectionEachGetTheirOwnReplies)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    std::atomic<bool> serving{true};
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({kEcho});
        while (serving) {
            const Request request = connection.readRequest();
            connection.reply(request, Pack(TextOf(request)));
        }
    });
    {
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        std::atomic<int> wrong{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&client, &wrong, t] {
                for (int i = 0; i < kCalls; ++i) {
                    const std::string mine = std::to_string(t) + "/" + std::to_string(i);
                    std::future<std::string> async;
                    if (t % 2 == 0 && i % 7 == 0) {
                        async = client.sendImpl(kEcho, Pack(mine + "a"));
                    }
                    if (client.send<Echo>(mine) != mine) {
                        ++wrong;
                    }
                    if (async.valid() &&
                        (async.wait_for(kPatience) != std::future_status::ready ||
                         client.deserialize_maybe_result<std::string>(kEcho, async.get()) != mine + "a")) {
                        ++wrong;
                    }
                }
            });
        }
        for (std::thread& caller : callers) {
            caller.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        serving = false;
    }
}

} // namespace
} // namespace Korbalux::RPC
