/*
 * Counts requests awaiting a reply and notes when the server was last heard, as steady-clock
 * nanoseconds in atomics. asked() raises the count and returns a moment that the caller hands to
 * settled() once, which lowers the count and wakes waiters. The mutex serves only the waits of
 * AwaitFewerOwed().
 */
#include "rpc/ServerSilence.h"

#include <algorithm>

namespace Korbalux::RPC {

std::int64_t ServerSilence::Now() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

ServerSilence::Clock::time_point ServerSilence::asked() noexcept
{
    const std::int64_t now = Now();
    // Only a request that finds nothing owed starts the count: one sent behind
    // others waits its turn, and the server that answers those is not silent.
    if (owed_.fetch_add(1, std::memory_order_acq_rel) <= 0) {
        askedNs_.store(now, std::memory_order_release);
    }
    return Clock::time_point(std::chrono::nanoseconds(now));
}

void ServerSilence::settled(bool heard, Clock::time_point askedAt) noexcept
{
    if (heard) {
        const std::int64_t now = Now();
        heardNs_.store(now, std::memory_order_release);
        const std::int64_t took =
            now - std::chrono::duration_cast<std::chrono::nanoseconds>(askedAt.time_since_epoch()).count();
        std::int64_t slowest = slowestReplyNs_.load(std::memory_order_relaxed);
        // A failed exchange reloads slowest: with took 5, if another thread raises it from 3 to 7,
        // the loop ends without a write.
        while (took > slowest && !slowestReplyNs_.compare_exchange_weak(slowest, took, std::memory_order_relaxed)) {
        }
    }
    // Lowered after the reply's time is stored, so a thread that sees the smaller count sees that
    // time too.
    owed_.fetch_sub(1, std::memory_order_acq_rel);
    if (waiters_.load(std::memory_order_acquire) > 0) {
        // Under the mutex, so that a waiter between its check and its sleep
        // does not miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        fewer_.notify_all();
    }
}

std::int64_t ServerSilence::owed() const noexcept { return owed_.load(std::memory_order_acquire); }

bool ServerSilence::AwaitFewerOwed(std::int64_t count, Clock::time_point until) const
{
    waiters_.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is checked once more at the deadline, so a drop just then still gives true.
    const bool fewer = fewer_.wait_until(lock, until, [this, count] { return owed() < count; });
    lock.unlock();
    waiters_.fetch_sub(1, std::memory_order_acq_rel);
    return fewer;
}

bool ServerSilence::owes() const noexcept { return owed_.load(std::memory_order_acquire) > 0; }

ServerSilence::Clock::time_point ServerSilence::silentSince() const noexcept
{
    // The later moment counts, which leaves out idle time: last heard at 10 and asked at 50 with
    // nothing owed, silence runs from 50.
    const std::int64_t since =
        std::max(heardNs_.load(std::memory_order_acquire), askedNs_.load(std::memory_order_acquire));
    return Clock::time_point(std::chrono::nanoseconds(since));
}

bool ServerSilence::heardAfter(Clock::time_point moment) const noexcept
{
    return Clock::time_point(std::chrono::nanoseconds(heardNs_.load(std::memory_order_acquire))) > moment;
}

ServerSilence::Clock::duration ServerSilence::slowestReply() const noexcept
{
    return std::chrono::nanoseconds(slowestReplyNs_.load(std::memory_order_relaxed));
}

} // namespace Korbalux::RPC
