#include "rpc/ReplyWait.h"

#include <algorithm>
#include <atomic>

namespace Korbalux::RPC {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<InterruptionCheck> gInterruptionCheck{nullptr};
// The innermost WaitBound of this thread.
thread_local WaitBound* tWaitBound = nullptr;
// The turn this thread gives up while it waits (TurnGivenUpWhileWaiting).
thread_local std::mutex* tTurn = nullptr;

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
    const OffTurn offTurn;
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
            NoteWaitGaveUp();
            throw WaitInterrupted();
        }
    }
}

} // namespace

WaitBound::WaitBound(Clock::duration limit) noexcept : end_(Clock::now() + limit), outer_(tWaitBound)
{
    if (outer_ != nullptr) {
        end_ = std::min(end_, outer_->end_);
    }
    tWaitBound = this;
}

WaitBound::~WaitBound() { tWaitBound = outer_; }

std::optional<Clock::time_point> WaitBoundEnd() noexcept
{
    if (tWaitBound == nullptr) {
        return std::nullopt;
    }
    return tWaitBound->end();
}

void NoteWaitGaveUp() noexcept
{
    for (WaitBound* bound = tWaitBound; bound != nullptr; bound = bound->outer_) {
        bound->ranOut_ = true;
    }
}

TurnGivenUpWhileWaiting::TurnGivenUpWhileWaiting(std::mutex& turn) noexcept : outer_(tTurn) { tTurn = &turn; }

TurnGivenUpWhileWaiting::~TurnGivenUpWhileWaiting() { tTurn = outer_; }

OffTurn::OffTurn() noexcept : turn_(tTurn)
{
    if (turn_ != nullptr) {
        // Not given up twice by a wait inside a wait.
        tTurn = nullptr;
        turn_->unlock();
    }
}

OffTurn::~OffTurn()
{
    if (turn_ != nullptr) {
        turn_->lock();
        tTurn = turn_;
    }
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
