#include "rpc/SilenceWaits.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "rpc/ReplyWait.h"

namespace Korbalux::RPC {

namespace {

// How many requests a removal's destroys leave unanswered at most before the
// next leaves: enough that their round trips overlap and the removal costs the
// server's work, few enough that a server that reads all it is sent before it
// answers any still answers well within a time limit, and is never taken for
// one that stopped.
constexpr std::int64_t kRemovalRequestsInFlight = 128;

} // namespace

// Before a removal's destroy leaves: waits while kRemovalRequestsInFlight
// are owed, as long as the server answers (within the WaitBound in force;
// none without one), given up for Ctrl-C or a silent server, after which
// the destroy leaves all the same.
void KeepRemovalWindow(const ServerSilence& silence, std::chrono::seconds timeLimit)
{
    using Clock = std::chrono::steady_clock;
    // Without a bound nothing would stop one silent server's waits from
    // adding up, one limit per destroy.
    if (silence.owed() < kRemovalRequestsInFlight || !WaitBoundEnd()) {
        return;
    }
    const Clock::time_point start = Clock::now();
    const OffTurn offTurn;
    for (;;) {
        Clock::time_point until = std::max(silence.silentSince(), start) + timeLimit;
        if (const std::optional<Clock::time_point> bound = WaitBoundEnd()) {
            until = std::min(until, *bound);
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            NoteWaitGaveUp();
            return;
        }
        if (silence.AwaitFewerOwed(kRemovalRequestsInFlight,
                                   std::min(until, now + std::chrono::milliseconds(kInterruptionSliceMs))) ||
            InterruptionRequested()) {
            return;
        }
    }
}

// Waits for `done` while the server answers (see try_stop); whether it came.
bool ClosedWhileAnswered(const std::future<void>& done, const ServerSilence& silence, std::chrono::seconds timeLimit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Nothing owed yet the close not done (frames still to write, a
        // handler still running): the time limit counts from the close.
        Clock::time_point until = (silence.owes() ? std::max(silence.silentSince(), start) : start) + timeLimit;
        if (const std::optional<Clock::time_point> bound = WaitBoundEnd()) {
            if (*bound <= start && WaitBoundOnSilence()) {
                // The removal gave up on the server before: what it sent
                // since without waiting is still waited for while the
                // server answers, so that what is reported left is what
                // it did not answer; one silent since ends it at once.
                until = (silence.owes() ? silence.silentSince() : start) + timeLimit;
            } else {
                until = std::min(until, *bound);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return done.wait_for(std::chrono::seconds::zero()) == std::future_status::ready;
        }
        const Clock::time_point sliceEnd = std::min(until, now + std::chrono::milliseconds(kInterruptionSliceMs));
        if (done.wait_until(sliceEnd) == std::future_status::ready) {
            return true;
        }
    }
}

} // namespace Korbalux::RPC
