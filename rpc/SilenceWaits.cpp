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

// The least a server given up on has to say a first word about what was sent
// since: enough for a reply's round trip on a busy machine.
constexpr std::chrono::milliseconds kFirstWordAfterGiveUp{250};

// When a close begun at `start`, after a removal gave up on the server at
// `gaveUp`, stops waiting: what it sent since without waiting is still waited for
// while the server answers, so that what is reported left is what it did not
// answer. A server that has said nothing since has as long as its slowest
// reply took, twice over, from when all of it was written (which a server that
// reads nothing may never allow: the limit from the close bounds that). One
// truly silent so costs that little more, not another limit.
std::chrono::steady_clock::time_point CloseAfterGiveUpEnds(
    const ServerSilence& silence, std::chrono::steady_clock::time_point gaveUp,
    std::chrono::steady_clock::time_point start, std::optional<std::chrono::steady_clock::time_point> writtenAt,
    std::chrono::seconds timeLimit)
{
    if (silence.heardAfter(gaveUp)) {
        return (silence.owes() ? silence.silentSince() : start) + timeLimit;
    }
    if (!writtenAt) {
        return start + timeLimit;
    }
    const std::chrono::steady_clock::duration firstWord =
        std::clamp<std::chrono::steady_clock::duration>(2 * silence.slowestReply(), kFirstWordAfterGiveUp, timeLimit);
    return *writtenAt + firstWord;
}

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
bool ClosedWhileAnswered(const std::future<void>& done, const std::future<void>& written, const ServerSilence& silence,
                         std::chrono::seconds timeLimit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> writtenAt;
    for (;;) {
        // Nothing owed yet the close not done (frames still to write, a
        // handler still running): the time limit counts from the close.
        Clock::time_point until = (silence.owes() ? std::max(silence.silentSince(), start) : start) + timeLimit;
        if (const std::optional<Clock::time_point> bound = WaitBoundEnd()) {
            if (*bound <= start && WaitBoundOnSilence()) {
                until =
                    CloseAfterGiveUpEnds(silence, WaitBoundGaveUpAt().value_or(*bound), start, writtenAt, timeLimit);
            } else {
                until = std::min(until, *bound);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return done.wait_for(std::chrono::seconds::zero()) == std::future_status::ready;
        }
        const Clock::time_point sliceEnd = std::min(until, now + std::chrono::milliseconds(kInterruptionSliceMs));
        if (!writtenAt) {
            // The close is done only once all is written: its moment first.
            if (written.wait_until(sliceEnd) == std::future_status::ready) {
                writtenAt = Clock::now();
            }
            continue;
        }
        if (done.wait_until(sliceEnd) == std::future_status::ready) {
            return true;
        }
    }
}

} // namespace Korbalux::RPC
