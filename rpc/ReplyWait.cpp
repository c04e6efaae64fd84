#include "rpc/ReplyWait.h"

#include <algorithm>
#include <atomic>

namespace Korbalux::RPC {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<InterruptionCheck> gInterruptionCheck{nullptr};
// The limit of the innermost WaitBound of this thread.
thread_local std::optional<Clock::duration> tWaitLimit;

// The two kinds of reply, behind the one waiting rule below; no end means no
// time limit.
bool WaitUntil(const std::future<std::string>& reply, std::optional<Clock::time_point> until)
{
    if (!until) {
        reply.wait();
        return true;
    }
    return reply.wait_until(*until) == std::future_status::ready;
}

bool WaitUntil(const ReplySlot& reply, std::optional<Clock::time_point> until)
{
    if (!until) {
        reply.wait();
        return true;
    }
    return reply.waitUntil(*until);
}

template <typename Reply>
bool SleepUntilReady(const Reply& reply, std::optional<Clock::time_point> deadline)
{
    const InterruptionCheck check = gInterruptionCheck.load(std::memory_order_acquire);
    const std::optional<Clock::time_point> bound = WaitBoundEnd();
    if (check == nullptr && !bound) {
        return WaitUntil(reply, deadline);
    }
    // A reply that arrives ends the slice at once: slicing costs only a wake-up
    // per slice while nothing comes.
    for (;;) {
        Clock::time_point sliceEnd = Clock::now() + std::chrono::milliseconds(kInterruptionSliceMs);
        if (deadline) {
            sliceEnd = std::min(sliceEnd, *deadline);
        }
        if (bound) {
            sliceEnd = std::min(sliceEnd, *bound);
        }
        if (WaitUntil(reply, sliceEnd)) {
            return true;
        }
        if (check != nullptr && check()) {
            throw WaitInterrupted();
        }
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            return false;
        }
        if (bound && now >= *bound) {
            throw WaitInterrupted();
        }
    }
}

} // namespace

WaitBound::WaitBound(Clock::duration limit) noexcept : outer_(tWaitLimit) { tWaitLimit = limit; }

WaitBound::~WaitBound() { tWaitLimit = outer_; }

std::optional<Clock::time_point> WaitBoundEnd() noexcept
{
    if (!tWaitLimit) {
        return std::nullopt;
    }
    return Clock::now() + *tWaitLimit;
}

void SetInterruptionCheck(InterruptionCheck check) noexcept
{
    gInterruptionCheck.store(check, std::memory_order_release);
}

bool InterruptionRequested() noexcept
{
    const InterruptionCheck check = gInterruptionCheck.load(std::memory_order_acquire);
    return check != nullptr && check();
}

// Asked before a wait as well as during it: a loop of calls answered within a
// slice would otherwise never ask, and an interruption would wait for the loop's end.
void ThrowIfInterruptedBeforeWaiting(bool ready)
{
    if (!ready && InterruptionRequested()) {
        throw WaitInterrupted();
    }
}

bool AwaitReply(const std::future<std::string>& reply, std::optional<Clock::time_point> deadline)
{
    ThrowIfInterruptedBeforeWaiting(reply.wait_for(std::chrono::seconds::zero()) == std::future_status::ready);
    return SleepUntilReady(reply, deadline);
}

bool AwaitReply(const ReplySlot& reply, SpinWindow& spin, std::optional<Clock::time_point> deadline)
{
    ThrowIfInterruptedBeforeWaiting(reply.ready());
    if (spin.poll([&reply] { return reply.ready(); })) {
        return true;
    }
    return SleepUntilReady(reply, deadline);
}

} // namespace Korbalux::RPC
