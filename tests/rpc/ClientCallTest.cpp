// The client against the project's own RPC server on loopback.

#include "rpc/Client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "communication/Exceptions.h"
#include "rpc/Server.h"
#include "tests/Patience.h"
#include "tests/rpc/ServerTestFixture.h"
#include "tests/rpc/TranslatingMapper.h"

namespace Korbalux::Communication::ClientTest {

struct Echo {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};
struct Add {
    using argument_type = std::tuple<long long, long long>;
    using result_type = long long;
};
struct Fail {
    using argument_type = std::tuple<>;
    using result_type = void;
};
struct OddCode {
    using argument_type = std::tuple<>;
    using result_type = int;
};
struct WrongKind {
    using argument_type = std::tuple<>;
    using result_type = int;
};
struct Count {
    using argument_type = std::tuple<int>;
    using result_type = void;
};
struct Hold {
    using argument_type = std::tuple<>;
    using result_type = void;
};
struct Missing {
    using argument_type = std::tuple<>;
    using result_type = void;
};

} // namespace Korbalux::Communication::ClientTest

namespace Korbalux::RPC {
namespace {

using namespace std::chrono_literals;
namespace Cmd = Communication::ClientTest;

using BurstmillTesting::kPatience;
using BurstmillTesting::kPatienceSeconds;

using Testing::Translated;
using Testing::TranslatedName;
using Testing::TranslateRpcErrors;

class ClientCallTest : public ::testing::Test {
protected:
    ClientCallTest()
        : running_([this](Server& server) {
              server.registerCommand<Cmd::Echo>([](ClientSession&, const std::string& text) { return text; });
              server.registerCommand<Cmd::Add>([](ClientSession&, long long a, long long b) { return a + b; });
              server.registerCommand<Cmd::Fail>([](ClientSession&) { throw Communication::ConfigError(); });
              server.registerCommand<Cmd::OddCode>([](ClientSession&) -> int { throw ResultCodeReply(102, Pack(1)); });
              server.registerCommand<Cmd::WrongKind>(
                  [](ClientSession&) -> int { throw ResultCodeReply(100, Pack(std::string("1"))); });
              server.registerCommand<Cmd::Count>([this](ClientSession&, int) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  ++counted_;
                  countChanged_.notify_all();
              });
              // Never answers: the completion is dropped.
              server.registerCommandImpl(GetTypeName(Identity<Cmd::Hold>{}),
                                         [](ClientSession&, RecursiveAttribute, CommandCompletion) {});
          })
    {
    }

    std::unique_ptr<Client> connect() { return std::make_unique<Client>("127.0.0.1", running_.port, kPatienceSeconds); }

    bool waitForCount(int expected)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return countChanged_.wait_for(lock, kPatience, [&] { return counted_ >= expected; });
    }

    void stopServer() { running_.server.stop(); }

private:
    std::mutex mutex_;
    std::condition_variable countChanged_;
    int counted_ = 0;
    ServerTesting::RunningServer running_;
};

TEST_F(ClientCallTest, DiscoveryLearnsExactlyTheServersCommandNames)
{
    auto client = connect();
    EXPECT_TRUE(client->hasCommandImpl("ClientTest.Echo"));
    EXPECT_TRUE(client->hasCommandImpl("RPC.Server.GetCommands"));
    EXPECT_FALSE(client->hasCommandImpl("clienttest.echo"));
    EXPECT_FALSE(client->hasCommandImpl("ClientTest.Missing"));
}

TEST_F(ClientCallTest, BlockingCallsReturnTheDecodedResult)
{
    auto client = connect();
    EXPECT_EQ(client->send<Cmd::Echo>("hello"), "hello");
    EXPECT_EQ(client->do_send<Cmd::Echo>(std::make_tuple(std::string("tuple"))), "tuple");
    // Plain ints become the command's 64-bit arguments; sent as INT32 the server
    // would refuse the argument tree.
    EXPECT_EQ(client->send<Cmd::Add>(2, 3), 5);
    EXPECT_NO_THROW(client->send<Cmd::Count>(1));
}

TEST_F(ClientCallTest, LongRequestsAndRepliesTravelCompressed)
{
    auto client = connect();
    std::string big(300000, 'q');
    big[1234] = 'x';
    EXPECT_EQ(client->send<Cmd::Echo>(big), big);
}

TEST_F(ClientCallTest, AsynchronousCallsArePipelinedAndResolvedIndependently)
{
    auto client = connect();
    std::vector<Future<long long>> sums;
    for (long long i = 0; i < 100; ++i) {
        sums.push_back(client->do_send_async<Cmd::Add>(std::make_tuple(i, 1000LL)));
    }
    for (long long i = 99; i >= 0; --i) {
        ASSERT_TRUE(sums[i].wait_for(kPatience));
        EXPECT_EQ(sums[i].get(), i + 1000);
    }
}

TEST_F(ClientCallTest, RemoteErrorIsTranslatedByTheMapperInForce)
{
    auto client = connect();
    try {
        client->send<Cmd::Fail>();
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getTypeNames(), (std::vector<std::string>{"DomainError", "ConfigError"}));
    }

    client->setExceptionMapper(TranslateRpcErrors);
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::Fail>(); }), "ConfigError");
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::Missing>(); }), "UnknownCommand");
}

TEST_F(ClientCallTest, UndecodableRepliesNameTheirCommandAndLeaveTheConnectionUsable)
{
    const std::string kWrongKindText =
        "Malformed reply to ClientTest.WrongKind: unreadable result: a value of the wrong kind";
    auto client = connect();
    try {
        client->send<Cmd::OddCode>();
        FAIL() << "no error raised";
    } catch (const Client::BadResultCode& e) {
        EXPECT_EQ(e.getMessage(), "Malformed reply to ClientTest.OddCode: result code 102");
    }
    try {
        client->send<Cmd::WrongKind>();
        FAIL() << "no error raised";
    } catch (const ClientErrors::MalformedReply& e) {
        EXPECT_EQ(e.getMessage(), kWrongKindText);
    }
    // The asynchronous form decodes later, on the reading thread, and still knows the command.
    Future<int> pending = client->do_send_async<Cmd::WrongKind>({});
    try {
        pending.get();
        FAIL() << "no error raised";
    } catch (const ClientErrors::MalformedReply& e) {
        EXPECT_EQ(e.getMessage(), kWrongKindText);
    }
    EXPECT_EQ(client->send<Cmd::Echo>("still there"), "still there");

    client->setExceptionMapper(TranslateRpcErrors);
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::OddCode>(); }), "BadResultCode");
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::WrongKind>(); }), "MalformedReply");
}

TEST_F(ClientCallTest, ScopedMapperIsRestoredWhenTheGuardedCallThrows)
{
    auto client = connect();
    client->setExceptionMapper(TranslateRpcErrors);
    try {
        Client::ScopedExceptionMapper scope(*client, Client::DefaultExceptionMapper);
        client->send<Cmd::Fail>();
    } catch (const Exception&) {
        // untranslated inside the scope
    }
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::Fail>(); }), "ConfigError");
}

TEST_F(ClientCallTest, RequestKeepsTheMapperInForceWhenItWasSent)
{
    auto client = connect();
    client->setExceptionMapper(TranslateRpcErrors);
    Future<void> sentTranslated = client->do_send_async<Cmd::Fail>(std::tuple<>());
    client->setDefaultExceptionMapper();
    Future<void> sentPlain = client->do_send_async<Cmd::Fail>(std::tuple<>());
    client->setExceptionMapper(TranslateRpcErrors);

    EXPECT_EQ(TranslatedName([&] { sentTranslated.get(); }), "ConfigError");
    EXPECT_THROW(sentPlain.get(), Exception);
}

TEST_F(ClientCallTest, FireAndForgetOnOneThreadNeverChangesAnotherThreadsMapping)
{
    auto client = connect();
    client->setExceptionMapper(TranslateRpcErrors);

    std::atomic<bool> done{false};
    std::thread teardown([&] {
        // Bounded, so that the calls below do not queue behind an endless stream.
        for (int i = 0; i < 20000 && !done; ++i) {
            client->send_no_return<Cmd::Count>(1);
        }
    });
    int untranslated = 0;
    for (int i = 0; i < 300; ++i) {
        try {
            client->send<Cmd::Fail>();
        } catch (const Translated&) {
        } catch (...) {
            ++untranslated;
        }
    }
    done = true;
    teardown.join();
    EXPECT_EQ(untranslated, 0);
}

TEST_F(ClientCallTest, FireAndForgetDeliversAndNeverThrows)
{
    auto client = connect();
    client->setExceptionMapper(TranslateRpcErrors);
    for (int i = 0; i < 3; ++i) {
        client->send_no_return<Cmd::Count>(i);
    }
    EXPECT_TRUE(waitForCount(3));
    client->send_no_return<Cmd::Missing>(); // refused locally, silently
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::Fail>(); }), "ConfigError");

    Future<void> waiting = client->do_send_async<Cmd::Hold>(std::tuple<>());
    stopServer();
    ASSERT_TRUE(waiting.wait_for(kPatience)); // the loss is known from here on
    client->send_no_return<Cmd::Count>(4);
    EXPECT_EQ(TranslatedName([&] { client->send<Cmd::Fail>(); }), "ConnectionError");
}

TEST_F(ClientCallTest, LostConnectionFailsTheWaitingCallAndEveryLaterCallAtOnce)
{
    auto client = connect();
    client->setExceptionMapper(TranslateRpcErrors);
    Future<void> waiting = client->do_send_async<Cmd::Hold>(std::tuple<>());
    stopServer();

    ASSERT_TRUE(waiting.wait_for(kPatience));
    EXPECT_EQ(TranslatedName([&] { waiting.get(); }), "ConnectionError");

    Future<std::string> later = client->do_send_async<Cmd::Echo>(std::make_tuple(std::string("x")));
    ASSERT_TRUE(later.ready()) << "a call on a lost connection waited";
    EXPECT_EQ(TranslatedName([&] { later.get(); }), "ConnectionError");
}

TEST_F(ClientCallTest, PersistentCallbackReceivesTheReplyFrames)
{
    auto client = connect();
    std::promise<std::string> received;
    const std::uint32_t id = client->sendImplWithPersistentCallback(
        "ClientTest.Echo", Pack(std::make_tuple(std::string("kept"))), [&](Expected<std::string> reply) {
            received.set_value(
                DecodeReply<std::string>("ClientTest.Echo", reply.get(), Client::DefaultExceptionMapper));
        });
    std::future<std::string> value = received.get_future();
    ASSERT_EQ(value.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(value.get(), "kept");
    client->removePersistentCallback(id);
    EXPECT_EQ(client->send<Cmd::Echo>("after removal"), "after removal");
}

} // namespace
} // namespace Korbalux::RPC
