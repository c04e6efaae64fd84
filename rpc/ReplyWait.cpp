#include "rpc/ReplyWait.h"

#include <algorithm>
#include <atomic>

namespace Korbalux::RPC {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<InterruptionCheck> gInterruptionCheck{nullptr};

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
    if (check == nullptr) {
        return WaitUntil(reply, deadline);
    }
    // A reply that arrives ends the slice at once: slicing costs only a wake-up
    // per slice while nothing comes.
    for (;;) {
        Clock::time_point sliceEnd = Clock::now() + std::chrono::milliseconds(kInterruptionSliceMs);
        if (deadline) {
            sliceEnd = std::min(sliceEnd, *deadline);
        }
        if (WaitUntil(reply, sliceEnd)) {
            return true;
        }
        if (check()) {
            throw WaitInterrupted();
        }
        if (deadline && Clock::now() >= *deadline) {
            return false;
        }
    }
}

} // namespace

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
