#pragma once

// The sleeping of the HTTP clients' waits: a total time slept in slices, so
// that Ctrl-C ends a wait promptly (Korbalux::RPC::WaitInterrupted, which the
// Python module turns into KeyboardInterrupt), the delay between two polls,
// which grows by a tenth per poll up to one second, and the time limit of a
// whole wait.

#include <functional>

namespace API::Detail {

// Sleeps `ns` nanoseconds (nothing when not positive) in slices of
// Korbalux::RPC::kInterruptionSliceMs, asking the interruption check before
// each; throws Korbalux::RPC::WaitInterrupted when it reports one.
void SleepInterruptibly(long long ns);

// The delay after `delayMs`: a tenth more, rounded down, at most 1000 ms.
inline long long NextPollDelayMs(long long delayMs) { return 11 * delayMs > 9999 ? 1000 : 11 * delayMs / 10; }

// What a wait reads time from and sleeps with; the steady clock and
// SleepInterruptibly unless a test gives its own.
struct WaitClock {
    // Nanoseconds on a clock that never goes back.
    using Now = std::function<long long()>;
    // Sleeps the nanoseconds given; may throw to end the wait.
    using Sleep = std::function<void(long long)>;

    Now nowNs;
    Sleep sleepNs;

    // The steady clock and SleepInterruptibly.
    static WaitClock Steady();
};

// How long a poll made as the limit ends (the last one, or the one poll of a
// limit of 0 or less) waits for its reply, in nanoseconds: the time a server
// that answers needs, and the longest delay between two polls.
inline constexpr long long kPollReplyGraceNs = 1000000000;

// The time between the polls of one wait with a time limit (ns). The delay
// starts at `firstDelayMs` and grows with each poll; it is slept in full while
// the time left is more than the delay (DelayRule::WhileMoreThanDelay) or more
// than one second (DelayRule::WhileMoreThanOneSecond), else the rest is slept
// and one poll more is made. The time left is the limit less what was slept,
// and never more than what the clock leaves of it: a poll whose reply is slow
// takes its time from the limit. A poll's reply is waited for while time is
// left, and at least kPollReplyGraceNs (ReplyWaitNs), so the wait ends within
// the limit plus that grace whatever the server does. A limit of 0 or less
// allows the first poll only.
class PollPacing {
public:
    enum class DelayRule { WhileMoreThanDelay, WhileMoreThanOneSecond };

    PollPacing(long long timeoutNs, long long firstDelayMs, DelayRule rule, WaitClock clock);

    // How long the reply of a poll made now may be waited for (ns): the time
    // left, or kPollReplyGraceNs when that is longer. A reply that has not come
    // by then ends the wait (the limit has passed).
    long long ReplyWaitNs() const;

    // Called after a poll that did not end the wait: sleeps until the next
    // poll and returns true, or returns false when the limit is spent. Throws
    // what the clock's sleep throws (WaitInterrupted).
    bool SleepBeforeNextPoll();

private:
    // The limit less what was slept, and never more than the clock leaves of it.
    long long LeftNs() const;

    WaitClock fClock;
    DelayRule fRule;
    long long fDeadlineNs;
    long long fUnsleptNs;
    long long fDelayMs;
};

} // namespace API::Detail
