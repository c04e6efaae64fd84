// A synchronous call's hand-off between the caller and the input/output thread:
// the reply or the lost connection reaches the caller whether it was still
// polling or already asleep, calls from many threads each get their own reply,
// and the asynchronous futures work beside them as before.

#include "rpc/Client.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/Server.h"
#include "tests/rpc/ClientTestFixture.h"
#include "tests/rpc/ServerTestFixture.h"
#include "tests/rpc/TranslatingMapper.h"

namespace Korbalux::Communication::HandOffTest {
struct Echo {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};
} // namespace Korbalux::Communication::HandOffTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
namespace HandOff = Communication::HandOffTest;

// Set once the waiting caller first asks the interruption check, which it does
// only after it stopped polling and went to sleep.
std::promise<void>* gCallerAsleep = nullptr;
std::atomic<int> gHandOffChecks{0};
bool ReportsTheCallerAsleep() noexcept
{
    if (++gHandOffChecks == 1) {
        gCallerAsleep->set_value();
    }
    return false;
}

// The next ReportsTheCallerAsleep counts from 0 and reports into `asleep`.
void ReportSleepInto(std::promise<void>& asleep)
{
    gHandOffChecks = 0;
    gCallerAsleep = &asleep;
}

TEST(ClientHandOffTest, TheReplyOrTheLostConnectionReachesACallerPollingOrAsleep)
{
    struct Row {
        const char* name;
        bool answer;            // else the peer closes the connection
        bool afterCallerSleeps; // else at once
    };
    const Row rows[] = {
        {"reply at once", true, false},
        {"reply once the caller sleeps", true, true},
        {"close at once", false, false},
        {"close once the caller sleeps", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string echo = GetTypeName(Identity<HandOff::Echo>{});
        std::promise<void> asleep;
        std::future<void> callerAsleep = asleep.get_future();
        ReportSleepInto(asleep);
        ScopedInterruptionCheck report(&ReportsTheCallerAsleep);
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({echo});
            const Request request = connection.readRequest();
            if (row.afterCallerSleeps && callerAsleep.wait_for(kPatience) != std::future_status::ready) {
                return;
            }
            if (row.answer) {
                std::string text;
                UnpackStruct(request.arguments, std::tie(text));
                connection.reply(request, Pack(text));
                connection.waitForClose();
            } else {
                connection.close();
            }
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        client.setExceptionMapper(TranslateRpcErrors);
        if (row.answer) {
            EXPECT_EQ(client.send<HandOff::Echo>(std::string("x")), "x");
        } else {
            EXPECT_EQ(TranslatedName([&] { client.send<HandOff::Echo>(std::string("x")); }), "ConnectionError");
            EXPECT_EQ(TranslatedName([&] { client.send<HandOff::Echo>(std::string("y")); }), "ConnectionError")
                << "a later call fails fast";
        }
        if (row.afterCallerSleeps) {
            EXPECT_GE(gHandOffChecks.load(), 1);
        }
    }
}

TEST(ClientHandOffTest, ACallWaitingWhileAnotherThreadDestroysTheClientFails)
{
    std::promise<void> requestRead;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({GetTypeName(Identity<HandOff::Echo>{})});
        connection.readRequest(); // never answered
        requestRead.set_value();
        connection.waitForClose();
    });
    auto client = std::make_unique<Client>("127.0.0.1", peer.port(), kPatienceSeconds);
    std::future<void> waiting =
        std::async(std::launch::async, [&client] { client->send<HandOff::Echo>(std::string("x")); });
    ASSERT_EQ(requestRead.get_future().wait_for(kPatience), std::future_status::ready);
    client.reset();
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready) << "the caller was left waiting";
    EXPECT_THROW(waiting.get(), Client::ConnectionError);
}

TEST(ClientHandOffTest, ManyThreadsCallingAtOnceEachGetTheirOwnRepliesBesideAsynchronousCalls)
{
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 300;
    ServerTesting::RunningServer running([](Server& server) {
        server.registerCommand<HandOff::Echo>([](ClientSession&, const std::string& text) { return text; });
    });
    Client client("127.0.0.1", running.port, kPatienceSeconds);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&client, &wrong, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                const std::string mine = std::to_string(t) + "/" + std::to_string(i);
                // An asynchronous call sent before the synchronous one and read after it.
                Future<std::string> later = client.do_send_async<HandOff::Echo>(std::make_tuple(mine + "a"));
                if (client.send<HandOff::Echo>(mine) != mine) {
                    ++wrong;
                }
                if (!later.wait_for(kPatience) || later.get() != mine + "a") {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace Korbalux::RPC
