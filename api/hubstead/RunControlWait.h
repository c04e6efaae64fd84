#pragma once

// The one bounded wait of a Roamling's run control: for a pending reply, at
// most a deadline in milliseconds, however large (a deadline the steady clock
// cannot count means no deadline), and interruptible like every wait for a
// server (rpc/ReplyWait.h): an installed interruption check (Ctrl-C in the
// Python module) ends it with WaitInterrupted, the reply still pending.

#include <algorithm>
#include <chrono>

#include "rpc/Future.h"
#include "rpc/ReplyWait.h"

namespace API::Detail {

// Whether the reply is there before `deadlineMs` milliseconds have passed.
template <typename T>
bool WaitForReply(const Korbalux::RPC::Future<T>& reply, long long deadlineMs)
{
    using Clock = std::chrono::steady_clock;
    if (reply.ready()) {
        return true;
    }
    const Clock::time_point start = Clock::now();
    const long long countableMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - start).count() - 1;
    const bool bounded = deadlineMs < countableMs;
    const Clock::time_point deadline =
        bounded ? start + std::chrono::milliseconds(deadlineMs) : Clock::time_point::max();
    for (;;) {
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
        const Clock::time_point now = Clock::now();
        if (bounded && now >= deadline) {
            return reply.ready();
        }
        const auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
        const auto left = bounded ? std::min<Clock::duration>(slice, deadline - now) : Clock::duration(slice);
        if (reply.wait_for(left)) {
            return true;
        }
    }
}

} // namespace API::Detail
