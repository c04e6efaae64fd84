#pragma once

// A sleep, or a wait for a reply, that the destruction of what it is for cuts
// short.
//
// The bulk start of Roamlings waits for the start's reply and then sleeps until
// their start time, both with other callers let in (rpc/CallerHandOff.h); one
// of them may meanwhile destroy a Roamling it starts, remove their Hubstead or
// destroy the root. Those objects announce their destruction (Departing, from
// their destructors), and a watch that watches one of them ends its wait at
// once, rather than wait on for objects that are gone. A watch compares
// addresses only and never reaches an object, so that its waits touch nothing
// of the library.
//
// Threads: a watch is made (before its objects are handed to other callers)
// and used on one thread; Departing is called on whichever thread destroys an
// object, any time.

#include <chrono>
#include <condition_variable>
#include <vector>

#include "rpc/Future.h"
#include "rpc/ReplyWait.h"

namespace API::Detail {

class DepartureWatch {
public:
    // Watches `objects` (addresses as the destructors announce them) from now
    // on, until the watch goes.
    explicit DepartureWatch(std::vector<const void*> objects);
    ~DepartureWatch();
    DepartureWatch(const DepartureWatch&) = delete;
    DepartureWatch& operator=(const DepartureWatch&) = delete;

    // Sleeps until the system clock reaches `untilNs` (nanoseconds since the
    // epoch) or a watched object is destroyed, also when that happened before
    // the call. Asks the interruption check (rpc/ReplyWait.h) at least every
    // kInterruptionSliceMs and throws WaitInterrupted when it says so.
    // Returns whether a watched object was destroyed.
    bool SleepUntil(long long untilNs);

    // Waits until `reply` is there or a watched object is destroyed (noticed
    // within kReplySliceMs), also when that happened before the call. Asks
    // the interruption check (rpc/ReplyWait.h) first and then every
    // kInterruptionSliceMs, as every wait for a reply does (the check may take
    // the embedding's lock, which these short slices must not), and throws
    // WaitInterrupted when it says so. Returns whether the reply is there.
    template <typename T>
    bool AwaitReply(const Korbalux::RPC::Future<T>& reply) const
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point ask = Clock::now();
        while (!reply.ready()) {
            if (Departed()) {
                return false;
            }
            if (Clock::now() >= ask) {
                if (Korbalux::RPC::InterruptionRequested()) {
                    throw Korbalux::RPC::WaitInterrupted();
                }
                ask = Clock::now() + std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
            }
            reply.wait_for(std::chrono::milliseconds(kReplySliceMs));
        }
        return true;
    }

    // Whether a watched object was destroyed since the watch was made.
    bool Departed() const;

    // Called by a watchable object's destructor with its own address: wakes
    // every watch of it. Never throws.
    static void Departing(const void* object) noexcept;

    // How long AwaitReply waits for the reply before it looks again whether a
    // watched object went: a reply cannot wake it as a departure does.
    static constexpr int kReplySliceMs = 2;

private:
    const std::vector<const void*> fObjects;
    // Guarded by the watches' common mutex (DepartureWatch.cpp).
    bool fDeparted = false;
    std::condition_variable fWake;
};

} // namespace API::Detail
