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
    const OffTurn offTurn;
    if (check == nullptr && !WaitBoundEnd()) {
        return WaitUntil(reply, deadline);
    }
    // A reply that arrives ends the slice at once: slicing costs only a wake-up
    // per slice while nothing comes.
    for (;;) {
        // Read again each slice: a bound on a server's silence moves with its replies.
        const std::optional<Clock::time_point> bound = WaitBoundEnd();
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
        if (const std::optional<Clock::time_point> end = WaitBoundEnd(); end && now >= *end) {
            NoteWaitGaveUp();
            throw WaitInterrupted();
        }
    }
}

} // namespace

WaitBound::WaitBound(Clock::duration limit) noexcept : end_(Clock::now() + limit), outer_(tWaitBound)
{
    tWaitBound = this;
}

WaitBound::WaitBound(Clock::duration limit, std::shared_ptr<const ServerSilence> silence) noexcept
    : end_(Clock::now()), silenceLimit_(limit), silence_(std::move(silence)), outer_(tWaitBound)
{
    tWaitBound = this;
}

Clock::time_point WaitBound::end() const noexcept
{
    Clock::time_point end = end_;
    if (ranOut_) {
        // Given up once: what follows in the scope waits no more.
        end = std::min(end, ranOutAt_);
    } else if (silence_) {
        // end_ is the bound's making: a server asked before it has all the
        // bound's limit from then on.
        end = silence_->owes() ? std::max(silence_->silentSince(), end_) + silenceLimit_ : Clock::time_point::max();
    }
    if (outer_ != nullptr) {
        end = std::min(end, outer_->end());
    }
    return end;
}

WaitBound::~WaitBound() { tWaitBound = outer_; }

std::optional<Clock::time_point> WaitBoundEnd() noexcept
{
    if (tWaitBound == nullptr) {
        return std::nullopt;
    }
    return tWaitBound->end();
}

bool WaitBoundOnSilence() noexcept { return tWaitBound != nullptr && tWaitBound->silence_ != nullptr; }

std::optional<Clock::time_point> WaitBoundGaveUpAt() noexcept
{
    if (tWaitBound == nullptr || !tWaitBound->ranOut_) {
        return std::nullopt;
    }
    return tWaitBound->ranOutAt_;
}

void NoteWaitGaveUp() noexcept
{
    const Clock::time_point now = Clock::now();
    for (WaitBound* bound = tWaitBound; bound != nullptr; bound = bound->outer_) {
        if (!bound->ranOut_) {
            bound->ranOut_ = true;
            bound->ranOutAt_ = now;
        }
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
