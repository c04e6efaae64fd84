// Per-connection state of the server: cleanup actions and tick listeners.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Logger.h"
#include "rpc/ClientSession.h"
#include "rpc/TimerTickListener.h"

namespace Korbalux::RPC {
namespace {

// Drives a ClientSession and a TimerTickListenerSet directly, with no server or socket behind
// them. The session tests pass an empty weak_ptr in place of a connection and record which cleanup
// actions run and in what order. The listener tests count ticks in a small listener whose hook can
// change the set from inside a tick, then compare one tickAll() with the next.
TEST(ServerClientSession, CleanupRunsEveryActionOnceLastFirstPastOneThatThrows)
{
    std::vector<std::string> logged;
    // The lambda refers to the local `logged`, while the logger outlives this test. It is
    // therefore given an empty function again once the cleanup is done.
    Logging::Logger::Instance().setFlushFunction(
        [&](const Logging::LogMessage& message) { logged.push_back(message.second); });

    std::vector<std::string> ran;
    ClientSession session(std::weak_ptr<MessageProtocol::AbstractMessageSession>(), 1);
    session.addCleanupAction([&] { ran.push_back("first"); });
    session.addCleanupAction([&] {
        ran.push_back("throws");
        throw std::runtime_error("x");
    });
    session.addCleanupAction(std::function<void()>());
    session.addCleanupAction([&] { ran.push_back("last"); });
    session.cleanup();
    session.cleanup();
    Logging::Logger::Instance().setFlushFunction({});

    EXPECT_EQ(ran, (std::vector<std::string>{"last", "throws", "first"}));
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Exception caught during session cleanup: x"), logged.end());
    EXPECT_FALSE(session.isOpen());
}

TEST(ServerClientSession, ActionAddedAfterCleanupRunsAtOnce)
{
    ClientSession session(std::weak_ptr<MessageProtocol::AbstractMessageSession>(), 1);
    session.cleanup();
    int runs = 0;
    session.addCleanupAction([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

class Counting : public TimerTickListener {
public:
    void timerTick() override
    {
        ++ticks;
        if (onTick) {
            onTick();
        }
    }
    int ticks = 0;
    std::function<void()> onTick;
};

TEST(ServerTimerTickListenerSet, ListenerAddedTwiceIsTickedOnce)
{
    TimerTickListenerSet set;
    Counting listener;
    set.add(listener);
    set.add(listener);
    set.tickAll();
    EXPECT_EQ(listener.ticks, 1);
    set.remove(listener);
    set.remove(listener);
    set.tickAll();
    EXPECT_EQ(listener.ticks, 1);
    EXPECT_TRUE(set.empty());
}

TEST(ServerTimerTickListenerSet, ListenersMayChangeTheSetWhileBeingTicked)
{
    TimerTickListenerSet set;
    Counting removesItself;
    Counting first;
    Counting removedBeforeItsTurn;
    Counting added;
    // `first` is ticked before `removedBeforeItsTurn`, so the removal must cancel a tick still due
    // in this round. A listener added during the round has to wait for the next one.
    first.onTick = [&] {
        set.remove(removedBeforeItsTurn);
        set.add(added);
    };
    removesItself.onTick = [&] { set.remove(removesItself); };
    set.add(removesItself);
    set.add(first);
    set.add(removedBeforeItsTurn);

    set.tickAll();
    EXPECT_EQ(removesItself.ticks, 1);
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(removedBeforeItsTurn.ticks, 0);
    EXPECT_EQ(added.ticks, 0);

    // The hook now removes an absent listener and adds a present one again. Neither changes the
    // set, so `added` gets exactly one tick.
    set.tickAll();
    EXPECT_EQ(removesItself.ticks, 1);
    EXPECT_EQ(first.ticks, 2);
    EXPECT_EQ(added.ticks, 1);
}

} // namespace
} // namespace Korbalux::RPC
