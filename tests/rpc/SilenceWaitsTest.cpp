// The close of a connection whose removal gave up on its server: what was sent
// since without waiting is still waited for while the server answers it, and a
// server that says nothing costs little more than the give-up did.

#include "rpc/SilenceWaits.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "rpc/ReplyWait.h"
#include "rpc/ServerSilence.h"

namespace Korbalux::RPC {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLimit{2};

// A server that owed one request for the limit, so that the removal (a
// WaitBound on its silence, in force while this lives) gave up on it.
struct GivenUpServer {
    std::shared_ptr<ServerSilence> silence = std::make_shared<ServerSilence>();
    const WaitBound removal{kLimit, silence};
    std::promise<void> closed;
    std::promise<void> written;

    // Its one answered request took `slowest`; the one after is never answered.
    explicit GivenUpServer(Clock::duration slowest)
    {
        const Clock::time_point asked = silence->asked();
        std::this_thread::sleep_for(slowest);
        silence->settled(true, asked);
        silence->asked();
        std::this_thread::sleep_for(kLimit);
        NoteWaitGaveUp();
    }
};

TEST(SilenceWaitsTest, TheCloseAfterAGiveUpWaitsWhileTheServerAnswersWhatWasSentSince)
{
    // Its slowest reply took long enough that a busy machine's replier below
    // is well within twice it.
    GivenUpServer server(kLimit / 2);
    // Sent without waiting after the give-up: one answered a moment after the
    // close began, one never.
    const Clock::time_point answeredAsked = server.silence->asked();
    server.silence->asked();
    server.written.set_value();
    std::atomic<bool> answered{false};
    std::thread replier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answered = true;
        server.silence->settled(true, answeredAsked);
    });
    const bool closed =
        ClosedWhileAnswered(server.closed.get_future(), server.written.get_future(), *server.silence, kLimit);
    const bool answeredBeforeTheEnd = answered;
    const Clock::duration sinceTheLastWord = Clock::now() - server.silence->silentSince();
    replier.join();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(answeredBeforeTheEnd);
    // Once it answered, only its silence for the limit ended the wait.
    EXPECT_GE(sinceTheLastWord, kLimit);
}

TEST(SilenceWaitsTest, AServerSilentAfterTheGiveUpIsNotGivenAnotherLimit)
{
    GivenUpServer server(std::chrono::milliseconds(1));
    server.silence->asked();
    server.written.set_value();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(ClosedWhileAnswered(server.closed.get_future(), server.written.get_future(), *server.silence, kLimit));
    // A quarter of a second after all was written; the margin is for a busy
    // machine, and still short of the limit it would otherwise have had.
    EXPECT_LT(Clock::now() - start, kLimit);
}

} // namespace
} // namespace Korbalux::RPC
