/*
 * Checks the reply holder without any client or connection: a std::promise plays the transport,
 * and its std::future is wrapped together with a decoder. Setting a value or an exception on the
 * promise settles the holder, whose ready() and wait_for() only look, while get() takes the reply,
 * decodes it and leaves the holder empty. The closing tests cover Expected, which keeps either a
 * value or an exception that get() throws again.
 */
#include "rpc/Future.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "rpc/Expected.h"

namespace Korbalux::RPC {
namespace {

using namespace std::chrono_literals;

// The decoder returns the payload's size, so an expected result can be read off the reply text:
// "four" decodes to 4.
Future<int> LengthOf(std::future<std::string> reply)
{
    return Future<int>(std::move(reply), [](const std::string& payload) { return static_cast<int>(payload.size()); });
}

TEST(ClientFutureTest, DefaultConstructedFutureIsEmptyAndNeverReady)
{
    Future<int> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(empty.ready());
    EXPECT_FALSE(empty.wait_for(1h)); // returns at once: nothing to wait for
    EXPECT_THROW(empty.get(), std::future_error);
}

TEST(ClientFutureTest, GetDecodesTheReplyAndEmptiesTheHolder)
{
    std::promise<std::string> reply;
    Future<int> future = LengthOf(reply.get_future());
    reply.set_value("four");

    EXPECT_TRUE(future.valid());
    EXPECT_EQ(future.get(), 4);
    EXPECT_FALSE(future.valid());
    // A second get() fails like one on a default-constructed holder; it neither waits nor repeats
    // the 4.
    EXPECT_THROW(future.get(), std::future_error);
}

TEST(ClientFutureTest, GetEmptiesTheHolderAlsoWhenTheReplyOrTheDecoderFails)
{
    std::promise<std::string> failedReply;
    Future<int> failed = LengthOf(failedReply.get_future());
    // No payload exists in this case, so the error comes from the reply itself and not from the
    // decoder.
    failedReply.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_FALSE(failed.valid());

    std::promise<std::string> reply;
    // The reply arrives intact and the decoder throws. The explicit int return type is needed,
    // because a lambda that only throws would be deduced to return void.
    Future<int> refused(reply.get_future(), [](const std::string&) -> int { throw std::out_of_range("short"); });
    reply.set_value("x");
    EXPECT_THROW(refused.get(), std::out_of_range);
    EXPECT_FALSE(refused.valid());
}

TEST(ClientFutureTest, ReadinessIsTestedWithoutWaiting)
{
    std::promise<std::string> reply;
    Future<int> future = LengthOf(reply.get_future());

    EXPECT_FALSE(future.ready());
    EXPECT_FALSE(future.wait_for(0ms));
    EXPECT_FALSE(future.wait_for(-5s)); // a negative limit does not wait either
    reply.set_value("ab");
    EXPECT_TRUE(future.ready());
    EXPECT_TRUE(future.wait_for(0ms));
    EXPECT_TRUE(future.valid()); // testing readiness takes nothing
    EXPECT_EQ(future.get(), 2);
}

TEST(ClientFutureTest, BoundedWaitEndsWhenTheReplyArrives)
{
    std::promise<std::string> reply;
    Future<int> future = LengthOf(reply.get_future());
    // The reply may be set before or during the wait, and both orders must give true. The thread
    // uses `reply` by reference, so it is joined before that promise goes out of scope.
    std::thread answer([&] { reply.set_value("abc"); });
    EXPECT_TRUE(future.wait_for(1h));
    answer.join();
    EXPECT_EQ(future.get(), 3);
}

TEST(ClientFutureTest, AssigningAnotherFutureDropsThePendingReplyWithoutWaiting)
{
    std::promise<std::string> first;
    std::promise<std::string> second;
    Future<int> slot = LengthOf(first.get_future());

    slot = LengthOf(second.get_future()); // `first` never answers: this must not block
    second.set_value("12345");
    // Five characters give 5, which proves that the slot now reads the second promise; on the
    // first one this call would wait forever.
    EXPECT_EQ(slot.get(), 5);

    first.set_value("late"); // the dropped reply arrives to nobody
}

TEST(ClientFutureTest, VoidFutureReportsCompletionAndErrors)
{
    std::promise<std::string> ok;
    Future<void> done(ok.get_future(), [](const std::string&) {});
    ok.set_value("");
    EXPECT_NO_THROW(done.get());

    std::promise<std::string> lost;
    Future<void> failed(lost.get_future(), [](const std::string&) {});
    // With no value to return, get() is the only way a void call's failure reaches its caller.
    lost.set_exception(std::make_exception_ptr(std::logic_error("gone")));
    EXPECT_THROW(failed.get(), std::logic_error);
}

TEST(ClientExpectedTest, HoldsAValueOrRethrowsTheExactErrorType)
{
    Expected<std::string> value(std::string("payload"));
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(value.get(), "payload");
    EXPECT_FALSE(value.error());

    Expected<std::string> error(std::overflow_error("too big"));
    EXPECT_FALSE(error.hasValue());
    EXPECT_THROW(error.get(), std::overflow_error);
}

TEST(ClientExpectedTest, RefusesAnErrorSeenThroughABaseClass)
{
    const std::overflow_error derived("too big");
    // The static type is runtime_error but the object is an overflow_error, so a copy made through
    // this reference would lose the derived part and get() could no longer throw the exact type.
    const std::runtime_error& seenAsBase = derived;
    try {
        Expected<std::string> sliced(seenAsBase);
        FAIL() << "a sliced copy was stored";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "slicing detected");
    }
}

} // namespace
} // namespace Korbalux::RPC
