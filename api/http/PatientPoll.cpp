/*
 * Limits a polling wait with two budgets, the sleep not yet used and a clock deadline. The caller
 * polls, waiting up to ReplyWaitNs for the reply, then calls SleepBeforeNextPoll and repeats until
 * that returns false. An interruption leaves as an exception from the sleep.
 */
#include "api/http/PatientPoll.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "rpc/ReplyWait.h"

namespace API::Detail {

namespace {

constexpr long long kNsPerMs = 1000000;
constexpr long long kNsPerSecond = 1000000000;

// a + b, held at the int64 bounds.
long long SaturatedSum(long long a, long long b)
{
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Only operands of the same sign can overflow, so b's sign tells which bound was passed.
        return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    }
    return sum;
}

} // namespace

void SleepInterruptibly(long long ns)
{
    constexpr long long sliceNs = static_cast<long long>(Korbalux::RPC::kInterruptionSliceMs) * 1000000;
    while (ns > 0) {
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
        const long long slice = std::min(ns, sliceNs);
        std::this_thread::sleep_for(std::chrono::nanoseconds(slice));
        ns -= slice;
    }
    // Catches an interruption that arrived during the last slice; it is checked even when ns was
    // not positive.
    if (Korbalux::RPC::InterruptionRequested()) {
        throw Korbalux::RPC::WaitInterrupted();
    }
}

WaitClock WaitClock::Steady()
{
    return {[] {
                return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
            },
            SleepInterruptibly};
}

// The deadline reads fClock, so fClock must stay declared before fDeadlineNs.
PollPacing::PollPacing(long long timeoutNs, long long firstDelayMs, DelayRule rule, WaitClock clock)
    : fClock(std::move(clock)),
      fRule(rule),
      fDeadlineNs(SaturatedSum(fClock.nowNs(), timeoutNs)),
      fUnsleptNs(timeoutNs),
      fDelayMs(firstDelayMs)
{
}

long long PollPacing::LeftNs() const { return std::min(fUnsleptNs, fDeadlineNs - fClock.nowNs()); }

long long PollPacing::ReplyWaitNs() const { return std::max(LeftNs(), kPollReplyGraceNs); }

bool PollPacing::SleepBeforeNextPoll()
{
    const long long leftNs = LeftNs();
    if (leftNs <= 0) {
        return false;
    }
    const long long delayNs = fDelayMs * kNsPerMs;
    const long long fullDelayAboveNs = fRule == DelayRule::WhileMoreThanDelay ? delayNs : kNsPerSecond;
    // With WhileMoreThanDelay, a 250 ms limit, a 100 ms first delay and instant replies, the
    // sleeps are 100, 110 and 40 ms.
    if (leftNs > fullDelayAboveNs) {
        fClock.sleepNs(delayNs);
        fUnsleptNs -= delayNs;
        fDelayMs = NextPollDelayMs(fDelayMs);
    } else {
        fClock.sleepNs(leftNs);
        // Zeroed, not reduced, because leftNs may be the clock's smaller remainder; the next call
        // then returns false.
        fUnsleptNs = 0;
    }
    return true;
}

} // namespace API::Detail
