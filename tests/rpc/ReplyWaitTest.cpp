// The one wait for a reply, with and without an interruption check or a bound,
// and what an interrupted call leaves behind in its client.

#include "rpc/ReplyWait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/Client.h"
#include "rpc/Future.h"
#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::Communication::ReplyWaitTest {
struct Echo {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};
} // namespace Korbalux::Communication::ReplyWaitTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
namespace WaitCommands = Communication::ReplyWaitTest;

bool AlwaysInterrupted() noexcept { return true; }

// Reports nothing and answers the awaited reply itself on its third call, so
// that a test sees the wait go on across slices until the reply came.
std::atomic<int> gChecks{0};
std::promise<std::string>* gAnsweredByTheThirdCheck = nullptr;
bool AnswersOnTheThirdCheck() noexcept
{
    if (++gChecks == 3) {
        gAnsweredByTheThirdCheck->set_value("late");
    }
    return false;
}

TEST(ReplyWaitTest, AnInterruptionEndsTheWaitAndLeavesTheReplyToBeRead)
{
    std::promise<std::string> promise;
    std::future<std::string> reply = promise.get_future();
    {
        ScopedInterruptionCheck check(&AlwaysInterrupted);
        EXPECT_THROW(AwaitReply(reply), WaitInterrupted);
    }
    promise.set_value("answer");
    ASSERT_TRUE(reply.valid());
    EXPECT_EQ(reply.get(), "answer");
}

TEST(ReplyWaitTest, AQuietCheckLetsTheWaitLastUntilTheReply)
{
    std::promise<std::string> promise;
    std::future<std::string> reply = promise.get_future();
    gChecks = 0;
    gAnsweredByTheThirdCheck = &promise;
    ScopedInterruptionCheck check(&AnswersOnTheThirdCheck);

    EXPECT_TRUE(AwaitReply(reply));
    EXPECT_EQ(gChecks.load(), 3);
    EXPECT_EQ(reply.get(), "late");
}

TEST(ReplyWaitTest, AReplyAlreadyThereIsTakenEvenWithAnInterruptionPending)
{
    std::promise<std::string> promise;
    promise.set_value("here");
    std::future<std::string> reply = promise.get_future();
    ScopedInterruptionCheck check(&AlwaysInterrupted);
    EXPECT_TRUE(AwaitReply(reply));
}

TEST(ReplyWaitTest, APassedDeadlineEndsTheWaitWithoutTheReply)
{
    for (const bool withCheck : {false, true}) {
        SCOPED_TRACE(withCheck ? "with a quiet check" : "without a check");
        std::promise<std::string> promise;
        std::future<std::string> reply = promise.get_future();
        gChecks = 0;
        gAnsweredByTheThirdCheck = &promise;
        std::optional<ScopedInterruptionCheck> check;
        if (withCheck) {
            check.emplace(&AnswersOnTheThirdCheck);
        }
        EXPECT_FALSE(AwaitReply(reply, std::chrono::steady_clock::now()));
        EXPECT_LT(gChecks.load(), 3);
    }
}

TEST(ReplyWaitTest, AnInterruptedFutureKeepsItsReplyForTheNextGet)
{
    std::promise<std::string> promise;
    Future<int> future(promise.get_future(), [](const std::string& text) { return std::stoi(text); });
    {
        ScopedInterruptionCheck check(&AlwaysInterrupted);
        EXPECT_THROW(future.get(), WaitInterrupted);
    }
    EXPECT_TRUE(future.valid());
    promise.set_value("7");
    EXPECT_EQ(future.get(), 7);
}

// A synchronous call's slot: the check is asked before the wait, then once the
// caller has stopped polling and sleeps, so a reply given by the second check
// arrives after the back-off.
ReplySlot* gSlotSetByTheCheck = nullptr;
bool SetsTheSlotOnTheSecondCheck() noexcept
{
    if (++gChecks == 2) {
        gSlotSetByTheCheck->setValue("after the poll");
    }
    return false;
}

TEST(ReplyWaitTest, ASlotSettledWhileTheCallerSleepsEndsTheWait)
{
    ReplySlot reply;
    SpinWindow spin;
    gChecks = 0;
    gSlotSetByTheCheck = &reply;
    ScopedInterruptionCheck check(&SetsTheSlotOnTheSecondCheck);

    EXPECT_TRUE(AwaitReply(reply, spin));
    EXPECT_EQ(gChecks.load(), 2);
    EXPECT_EQ(reply.take(), "after the poll");
}

// A reply that comes well within a slice: without asking before the wait, a
// loop of such calls would never see the interruption.
// Interrupted, and records that it was asked.
std::atomic<bool> gInterruptionAsked{false};
bool InterruptedAndAsked() noexcept
{
    gInterruptionAsked = true;
    return true;
}

// Answers as soon as the wait has asked for an interruption. Answering any
// earlier by the clock would let a loaded machine, on which the waiter starts
// late, find the reply already there and take it; the bound only keeps a wait
// that never asks from hanging the test.
template <typename Answer>
std::thread QuickAnswerer(Answer answer)
{
    gInterruptionAsked = false;
    return std::thread([answer] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!gInterruptionAsked && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        answer();
    });
}

TEST(ReplyWaitTest, AnInterruptionPendingBeforeAQuicklyAnsweredWaitEndsIt)
{
    ScopedInterruptionCheck check(&InterruptedAndAsked);
    {
        std::promise<std::string> promise;
        std::future<std::string> reply = promise.get_future();
        std::thread answerer = QuickAnswerer([&promise] { promise.set_value("quick"); });
        EXPECT_THROW(AwaitReply(reply), WaitInterrupted);
        answerer.join();
    }
    {
        ReplySlot reply;
        SpinWindow spin;
        std::thread answerer = QuickAnswerer([&reply] { reply.setValue("quick"); });
        EXPECT_THROW(AwaitReply(reply, spin), WaitInterrupted);
        answerer.join();
    }
}

TEST(ReplyWaitTest, AnInterruptionEndsASlotWaitAndLeavesTheReplyToBeTaken)
{
    ReplySlot reply;
    SpinWindow spin;
    {
        ScopedInterruptionCheck check(&AlwaysInterrupted);
        EXPECT_THROW(AwaitReply(reply, spin), WaitInterrupted);
    }
    reply.setError(std::make_exception_ptr(std::runtime_error("lost")));
    reply.setValue("too late: a slot is settled once");
    ASSERT_TRUE(AwaitReply(reply, spin));
    EXPECT_THROW(reply.take(), std::runtime_error);
}

TEST(ReplyWaitTest, ASlotSettledByAnotherThreadEndsTheWaitWhetherPolledOrSlept)
{
    SpinWindow spin;
    // A fresh window polls, a closed one sleeps at once; the reply gets through either way.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed window" : "open window");
        while (closed && spin.current().count() != 0) {
            ReplySlot never;
            EXPECT_FALSE(AwaitReply(never, spin, std::chrono::steady_clock::now()));
        }
        ReplySlot reply;
        std::thread settler([&reply] { reply.setValue("from the reading thread"); });
        EXPECT_TRUE(AwaitReply(reply, spin));
        settler.join();
        EXPECT_EQ(reply.take(), "from the reading thread");
    }
}

TEST(ReplyWaitTest, AnInterruptedCallsLateReplyIsDroppedAndTheNextCallGetsItsOwn)
{
    const std::string echo = GetTypeName(Identity<WaitCommands::Echo>{});
    std::promise<void> release;
    ScriptedPeer peer([&](PeerConnection& connection) {
        const auto answer = [&connection](const Request& request) {
            std::string text;
            UnpackStruct(request.arguments, std::tie(text));
            connection.reply(request, Pack(text));
        };
        connection.answerDiscovery({echo});
        const Request first = connection.readRequest();
        // Answered only once the caller gave up on it; the next request after.
        release.get_future().wait();
        answer(first);
        answer(connection.readRequest());
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), 5);
    {
        ScopedInterruptionCheck check(&AlwaysInterrupted);
        EXPECT_THROW(client.send<WaitCommands::Echo>(std::string("first")), WaitInterrupted);
    }
    release.set_value();
    EXPECT_EQ(client.send<WaitCommands::Echo>(std::string("second")), "second");
}

// A teardown's bound: a wait whose reply never comes ends as an interrupted
// one, whichever way it waits and without any check installed; the request
// is left pending, as after an interruption.
TEST(ReplyWaitTest, AWaitBoundEndsEveryKindOfWaitWhoseReplyDoesNotCome)
{
    const std::string echo = GetTypeName(Identity<WaitCommands::Echo>{});
    ScriptedPeer silent([&](PeerConnection& connection) {
        connection.answerDiscovery({echo});
        connection.waitForClose();
    });
    Client client("127.0.0.1", silent.port(), kPatienceSeconds);
    std::promise<std::string> neverSet;
    const std::future<std::string> future = neverSet.get_future();
    const ReplySlot slot;
    SpinWindow spin;
    const std::vector<std::pair<const char*, std::function<void()>>> waits = {
        {"a future", [&] { AwaitReply(future); }},
        {"a slot", [&] { AwaitReply(slot, spin); }},
        {"a call read on the caller's thread", [&] { client.send<WaitCommands::Echo>(std::string("unanswered")); }},
    };
    for (const auto& [name, wait] : waits) {
        SCOPED_TRACE(name);
        const WaitBound bound(std::chrono::milliseconds(1));
        EXPECT_THROW(wait(), WaitInterrupted);
    }
    EXPECT_FALSE(WaitBoundEnd().has_value()) << "the bound outlived its scope";
}

// Nested bounds: the earlier end holds, whichever scope sets it, so that a
// removal's own limit within a teardown's cannot extend the teardown's.
TEST(ReplyWaitTest, TheEarlierOfNestedWaitBoundsHolds)
{
    const WaitBound outer(std::chrono::hours(1));
    {
        const WaitBound inner(std::chrono::milliseconds(1));
        std::promise<std::string> neverSet;
        EXPECT_THROW(AwaitReply(neverSet.get_future()), WaitInterrupted);
        EXPECT_TRUE(inner.ranOut());
    }
    {
        const WaitBound later(std::chrono::hours(2));
        EXPECT_EQ(later.end(), outer.end());
    }
    const std::optional<std::chrono::steady_clock::time_point> end = WaitBoundEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, outer.end());
}

// One moment for all the waits of a scope: once it has passed, a wait for a
// reply that is not there yet ends at once, however soon the reply comes, so
// that the waits of a removal add up to its limit rather than one limit each.
TEST(ReplyWaitTest, AWaitBoundEndsEveryWaitAfterItsEndAtOnce)
{
    const WaitBound bound(std::chrono::milliseconds(300));
    std::promise<std::string> neverSet;
    EXPECT_THROW(AwaitReply(neverSet.get_future()), WaitInterrupted);
    EXPECT_TRUE(bound.ranOut());

    // Well within a limit of its own, were the bound one limit per wait.
    std::promise<std::string> late;
    std::thread answering([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        late.set_value("late");
    });
    EXPECT_THROW(AwaitReply(late.get_future()), WaitInterrupted);
    answering.join();

    // A reply already there is taken without waiting.
    std::promise<std::string> there;
    there.set_value("there");
    std::future<std::string> ready = there.get_future();
    EXPECT_TRUE(AwaitReply(ready));
}

TEST(ReplyWaitTest, ABoundThatEndedNoWaitHasNotRunOut)
{
    const WaitBound bound(std::chrono::hours(1));
    std::promise<std::string> answered;
    answered.set_value("answer");
    EXPECT_TRUE(AwaitReply(answered.get_future()));
    EXPECT_FALSE(bound.ranOut());
    NoteWaitGaveUp();
    EXPECT_TRUE(bound.ranOut());
}

// Two threads taking turns at library code: one that waits for a reply gives
// its turn up meanwhile, so that the other, which sends that reply in its
// turn, is not held up behind the wait.
TEST(ReplyWaitTest, AThreadGivesItsTurnUpWhileItWaitsForAReplyAndTakesItBackAfter)
{
    std::mutex turn;
    std::promise<std::string> reply;
    std::future<std::string> awaited = reply.get_future();
    std::atomic<bool> waiterHasTurnBack{false};
    std::thread waiter([&] {
        const std::lock_guard<std::mutex> mine(turn);
        const TurnGivenUpWhileWaiting offTurn(turn);
        const WaitBound bound(kPatience);
        EXPECT_TRUE(AwaitReply(awaited));
        // Held again: the other thread cannot take it now.
        waiterHasTurnBack = !turn.try_lock();
    });
    {
        const std::lock_guard<std::mutex> mine(turn);
        reply.set_value("in my turn");
    }
    waiter.join();
    EXPECT_TRUE(waiterHasTurnBack);
    EXPECT_TRUE(turn.try_lock());
    turn.unlock();
}

} // namespace
} // namespace Korbalux::RPC
