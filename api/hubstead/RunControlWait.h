#pragma once

// The one bounded wait of a Roamling's run control: for a pending reply, until
// a deadline in milliseconds after a start, however large (a deadline the
// steady clock cannot count means no deadline), and interruptible like every
// wait for a server (rpc/ReplyWait.h): an installed interruption check (Ctrl-C
// in the Python module) ends it with WaitInterrupted, the reply still pending;
// the same wait with other callers let in (rpc/CallerHandOff.h). And the slot a
// run command's pending request waits in.

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "api/core/PublicExceptions.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Future.h"
#include "rpc/ReplyWait.h"

namespace API::Detail {

// The least deadline, milliseconds: what the heartbeat intervals are asked
// within, before they can tell a longer one.
inline constexpr long long kRunControlBaseDeadlineMs = 10000;

// The deadline of a synchronous run-control call, milliseconds: 10 s, or twice
// the heartbeat interval when that is longer, or twice the scenario heartbeat
// interval when that is longer still (both in nanoseconds, taken in whole
// milliseconds). Never overflows: twice the largest interval fits.
inline long long RunControlDeadlineMs(long long heartbeatNs, long long scenarioHeartbeatNs)
{
    const long long heartbeatMs = heartbeatNs / 1000000;
    const long long scenarioMs = scenarioHeartbeatNs / 1000000;
    long long deadline = kRunControlBaseDeadlineMs;
    if (heartbeatMs > deadline) {
        deadline = 2 * heartbeatMs;
    }
    if (scenarioMs > deadline) {
        deadline = 2 * scenarioMs;
    }
    return deadline;
}

// Whether the reply is there before `deadlineMs` milliseconds have passed
// since `start` (steady clock).
template <typename T>
bool WaitForReply(const Korbalux::RPC::Future<T>& reply, std::chrono::steady_clock::time_point start,
                  long long deadlineMs)
{
    using Clock = std::chrono::steady_clock;
    if (reply.ready()) {
        return true;
    }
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

// The same, from now.
template <typename T>
bool WaitForReply(const Korbalux::RPC::Future<T>& reply, long long deadlineMs)
{
    return WaitForReply(reply, std::chrono::steady_clock::now(), deadlineMs);
}

// A deadline no clock reaches: the wait lasts until the reply (or the
// connection's end, which replaces it) or an interruption.
inline constexpr long long kNoRunControlDeadlineMs = std::numeric_limits<long long>::max();

// WaitForReply with other callers let in while it waits: `exists()`, asked
// once the embedding's lock is back, tells whether the caller's object is
// still there (CalledObjectDestroyed naming `call` when not). The reply must
// be the caller's own, for another caller may drop whatever it shares.
template <typename T, typename Exists>
bool WaitForReplyLettingOthersIn(const Korbalux::RPC::Future<T>& reply, std::chrono::steady_clock::time_point start,
                                 long long deadlineMs, Exists&& exists, const char* call)
{
    return Korbalux::RPC::WhileOtherCallersIn([&] { return WaitForReply(reply, start, deadlineMs); },
                                              std::forward<Exists>(exists), call);
}

// One run command's pending-request slot (prepare, start, stop, result):
// empty, or the one request sent and not yet taken. A synchronous call holds
// the request (Await) while it waits for the reply with other callers let in,
// so that the slot may go under it (the Roamling destroyed) and the request
// with it only once the call lets go; meanwhile the slot counts as pending
// (an asynchronous call sends nothing) and refuses a second waiter.
// Threads: used under the embedding's library lock; the holder's copy of the
// request may be dropped without it (an interrupted wait).
template <typename T>
class RunSlot {
public:
    using Request = std::shared_ptr<Korbalux::RPC::Future<T>>;

    // Whether a request is pending, waited for or not.
    bool Pending() const { return fRequest != nullptr; }

    // Puts the request `send()` makes (a Future<T>) into the slot when it is
    // empty; nothing while one is pending.
    template <typename Send>
    void SendUnlessPending(Send send)
    {
        if (!fRequest) {
            fRequest = std::make_shared<Korbalux::RPC::Future<T>>(send());
        }
    }

    // The pending request, held for the caller's wait; InProgressError
    // naming `call` while another caller's wait holds it (a copy beside the
    // slot's own).
    Request Await(const char* call) const
    {
        if (fRequest.use_count() > 1) {
            throw InProgressError(std::string(call) + ": another thread waits for this Roamling's reply");
        }
        return fRequest;
    }

    // Empties the slot when it still holds `request`, whose reply the caller
    // takes now.
    void Taken(const Request& request)
    {
        if (fRequest == request) {
            fRequest.reset();
        }
    }

private:
    Request fRequest;
};

} // namespace API::Detail
