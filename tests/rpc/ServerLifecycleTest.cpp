// Opening, running, ticking, stopping and destroying the RPC server.

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/rpc/ServerTestFixture.h"

namespace Korbalux::RPC {
namespace {

using namespace ServerTesting;

// Follows a server through open(), run(), stop() and destruction, and checks what happens to its
// connections, cleanup actions, tick listeners and pending completions. Handlers and listeners run
// on the thread that is in run() and write to an EventLog, which the test's thread waits on or
// reads afterwards. The order of the records shows the order of the events. Logs, listeners and
// held completions are declared before the server that uses them, so that they outlive it.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Registers "Own <name>", which gives its connection two cleanup actions that
// record "<name> first" and "<name> second".
void RegisterOwn(Server& server, EventLog& log)
{
    server.registerCommandImpl("Own",
                               [&log](ClientSession& session, RecursiveAttribute arguments, CommandCompletion done) {
                                   std::string name;
                                   Unpack(arguments, name);
                                   // `name` is captured by value because the handler's local is
                                   // gone when the cleanup runs. `log` is captured by reference
                                   // and must outlive the connection. Actions run last added
                                   // first, so client "a" leaves "a second" and then "a first".
                                   session.addCleanupAction([&log, name] { log.record(name + " first"); });
                                   session.addCleanupAction([&log, name] { log.record(name + " second"); });
                                   done(Detail::MakeReadyFuture(NoArguments()));
                               });
}

TEST(ServerLifecycle, PortZeroOpensAFreePortAndReportsIt)
{
    RunningServer running;
    EXPECT_NE(running.port, 0);
    EXPECT_EQ(running.server.getPort(), running.port);
    EXPECT_EQ(RawClient(running.port).call(1, kGetCommands).code, Server::kResultSuccess);
}

TEST(ServerLifecycle, FailedOpenNamesTheStepAndLeavesTheServerUsable)
{
    // This server never runs. Holding the port open is enough to make the second bind fail.
    Server taken;
    const std::uint16_t port = taken.open(0);

    Server server;
    try {
        server.open(port);
        FAIL() << "no error";
    } catch (const boost::system::system_error& error) {
        EXPECT_TRUE(Contains(error.what(), "bind")) << error.what();
    }
    try {
        server.open(0, "not an address");
        FAIL() << "no error";
    } catch (const boost::system::system_error& error) {
        EXPECT_TRUE(Contains(error.what(), "address")) << error.what();
    }
    EXPECT_EQ(server.getPort(), 0);

    // A third open() on the same object shows that neither failed attempt left anything behind
    // that blocks a new one.
    const std::uint16_t other = server.open(0);
    std::thread loop([&] { server.run(); });
    EXPECT_EQ(RawClient(other).call(1, kGetCommands).code, Server::kResultSuccess);
    server.stop();
    loop.join();
}

TEST(ServerLifecycle, StopClosesEveryConnectionRunsItsCleanupAndEndsRun)
{
    EventLog log;
    RunningServer running([&](Server& server) { RegisterOwn(server, log); });
    RawClient a(running.port);
    RawClient b(running.port);
    EXPECT_EQ(a.call(1, "Own", Pack(std::string("a"))).code, Server::kResultSuccess);
    EXPECT_EQ(b.call(1, "Own", Pack(std::string("b"))).code, Server::kResultSuccess);
    EXPECT_TRUE(running.server.is_running());

    running.server.stop();
    running.join(); // returns only once run() has returned

    EXPECT_FALSE(running.server.is_running());
    EXPECT_EQ(running.server.getNumberOfSessions(), 0u);
    EXPECT_EQ(running.server.getPort(), 0);
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(b.closedByPeer());
    // The connections end in the order in which they were made, and each runs its own actions last
    // first.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"a second", "a first", "b second", "b first"}));
}

TEST(ServerLifecycle, CommandMayStopTheServer)
{
    EventLog log;
    RunningServer running([&](Server& server) {
        RegisterOwn(server, log);
        server.registerCommandImpl("Shutdown",
                                   [&server](ClientSession& session, RecursiveAttribute, CommandCompletion done) {
                                       // This call comes from the server's own thread in the
                                       // middle of a request, so it cannot wait for run() to
                                       // return.
                                       server.stop();
                                       // The session the command holds stays valid until it returns.
                                       session.addCleanupAction([] {});
                                       done(Detail::MakeReadyFuture(NoArguments()));
                                   });
    });
    RawClient client(running.port);
    EXPECT_EQ(client.call(1, "Own", Pack(std::string("c"))).code, Server::kResultSuccess);
    // Sent without waiting for a reply, since the connection may close before one arrives. The
    // join below is the proof that the server stopped.
    client.request(2, "Shutdown");
    running.join();
    EXPECT_FALSE(running.server.is_running());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"c second", "c first"}));
}

TEST(ServerLifecycle, StoppedServerDoesNotOpenOrRunAgain)
{
    Server server;
    server.stop();
    EXPECT_FALSE(server.is_running());
    EXPECT_THROW(server.open(0), std::logic_error);
    // No other thread exists that could end a blocking run(), so the test would hang if this call
    // waited for work.
    server.run(); // returns at once
}

TEST(ServerLifecycle, DestructionClosesConnectionsWithoutRunningCleanupActions)
{
    EventLog log;
    auto server = std::make_unique<Server>();
    RegisterOwn(*server, log);
    const std::uint16_t port = server->open(0);
    std::thread loop([&] { server->run(); });
    RawClient client(port);
    // The answer also proves that the loop thread is inside run(). It has therefore finished
    // reading the `server` pointer, which reset() changes below.
    EXPECT_EQ(client.call(1, "Own", Pack(std::string("d"))).code, Server::kResultSuccess);

    server.reset(); // waits for run() to return on its thread
    loop.join();
    EXPECT_TRUE(client.closedByPeer());
    // Unlike stop(), destruction closes the connection without calling the two actions registered
    // by "Own", so nothing was recorded.
    EXPECT_TRUE(log.events().empty());
}

TEST(ServerLifecycle, CompletionCalledAfterTheServerIsGoneIsDropped)
{
    CommandCompletion held;
    {
        RunningServer running([&](Server& server) {
            server.registerCommandImpl(
                "Hold", [&](ClientSession&, RecursiveAttribute, CommandCompletion done) { held = std::move(done); });
        });
        RawClient client(running.port);
        client.request(1, "Hold");
        // The reply to the next request proves that "Hold" has run.
        EXPECT_EQ(client.call(2, kGetCommands).id, 2u);
    }
    ASSERT_TRUE(held);
    // Server and connection are both gone at this point. The completion has to notice that by
    // itself and discard the result without throwing.
    held(Detail::MakeReadyFuture(Pack(1)));
}

TEST(ServerLifecycle, ExceptionFromAPostedTaskLeavesRunWhichMayBeCalledAgain)
{
    EventLog log;
    Server server;
    // Both tasks are queued before run() starts. The exception from the first one leaves run()
    // while the second is still waiting.
    server.post_task([] { throw std::runtime_error("task failed"); });
    server.post_task([&] { log.record("second task"); });
    std::thread loop([&] {
        try {
            server.run();
        } catch (const std::runtime_error& error) {
            log.record(error.what());
        }
        // The first run() ended by an exception and not by stop(), so the server can go on. This
        // call takes up the remaining task and then blocks until stop(), which is why the test
        // waits for both records first.
        server.run();
    });
    ASSERT_TRUE(log.waitForCount(2));
    server.stop();
    loop.join();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"task failed", "second task"}));
}

class Recorder : public TimerTickListener {
public:
    // `onTick` runs after recording, with the number of this listener's tick (1, 2, ...).
    Recorder(std::string name, EventLog& log, std::function<void(int)> onTick = {})
        : name_(std::move(name)), log_(log), onTick_(std::move(onTick))
    {
    }
    void timerTick() override
    {
        log_.record(name_);
        if (onTick_) {
            // The counter moves only when there is a hook, and it is raised first, so the hook's
            // first call gets 1.
            onTick_(++ticks_);
        }
    }

private:
    std::string name_;
    EventLog& log_;
    std::function<void(int)> onTick_;
    int ticks_ = 0;
};

TEST(ServerLifecycle, TickReachesSessionListenersThenGlobalOnesOncePerTick)
{
    EventLog log;
    // The hooks below need a server that does not exist yet. They capture this pointer variable by
    // reference, and it is set in the setup callback, before any of the listeners is added.
    Server* server = nullptr;
    Recorder session("session", log);
    Recorder global("global", log);
    // The hook names the object it is being built into. That works because it is not called before
    // a later tick, when `once` is complete.
    Recorder once("once", log, [&](int) { server->removeGlobalTimerTickListener(once); });
    Recorder end("end", log, [&](int tick) {
        // `global` is ticked before `end`, so it has already had its second tick here. Its removal
        // shows from the third tick on.
        if (tick == 2) {
            server->removeGlobalTimerTickListener(global);
        }
    });
    RunningServer running([&](Server& s) {
        server = &s;
        // All listeners are added within one handler on the server's thread. No tick can fall
        // between the additions, so the first tick reaches them all.
        s.registerCommandImpl("Subscribe", [&](ClientSession& client, RecursiveAttribute, CommandCompletion done) {
            client.getTimerTickListeners().add(session);
            s.addGlobalTimerTickListener(global);
            s.addGlobalTimerTickListener(global);
            s.addGlobalTimerTickListener(once);
            s.addGlobalTimerTickListener(end);
            done(Detail::MakeReadyFuture(NoArguments()));
        });
    });
    RawClient client(running.port);
    EXPECT_EQ(client.call(1, "Subscribe").code, Server::kResultSuccess);

    // `end` is added last and ticked last, so each "end" closes one full tick. Further ticks may
    // be recorded before the server stops, hence only the first 4 + 3 + 2 = 9 events are compared.
    ASSERT_TRUE(log.waitUntil([](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), std::string("end")) >= 3;
    }));
    running.server.stop();
    const std::vector<std::string> events = log.events();
    const std::vector<std::string> threeTicks = {"session", "global", "once", "end", // first
                                                 "session", "global", "end",         // second
                                                 "session", "end"};                  // third
    ASSERT_GE(events.size(), threeTicks.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 9), threeTicks);
}

TEST(ServerLifecycle, SessionListenersAreNotTickedAfterTheirConnectionEnded)
{
    EventLog log;
    Recorder session("session", log);
    Recorder end("end", log);
    RunningServer running([&](Server& server) {
        // This listener belongs to no connection and keeps ticking after the client has left,
        // which gives the test a clock to wait on.
        server.addGlobalTimerTickListener(end);
        server.registerCommandImpl("Subscribe", [&](ClientSession& client, RecursiveAttribute, CommandCompletion done) {
            client.getTimerTickListeners().add(session);
            // Marks the end of the connection in the log. The name of the session's listener must
            // not appear after it.
            client.addCleanupAction([&] { log.record("left"); });
            done(Detail::MakeReadyFuture(NoArguments()));
        });
    });
    {
        RawClient client(running.port);
        EXPECT_EQ(client.call(1, "Subscribe").code, Server::kResultSuccess);
    }
    // A tick may already be under way when "left" is recorded, so one "end" would not be enough.
    // Between two of them lies a whole tick in which the session's listener would have shown up.
    // It outlives the connection, so a late tick would be recorded.
    ASSERT_TRUE(log.waitUntil([](const std::vector<std::string>& events) {
        const auto left = std::find(events.begin(), events.end(), std::string("left"));
        return left != events.end() && std::count(left, events.end(), std::string("end")) >= 2;
    }));
    const std::vector<std::string> events = log.events();
    const auto left = std::find(events.begin(), events.end(), std::string("left"));
    EXPECT_EQ(std::count(left, events.end(), std::string("session")), 0);
}

} // namespace
} // namespace Korbalux::RPC
