#pragma once

// A sleep that the destruction of what it is for cuts short.
//
// The bulk start of Roamlings sleeps until their start time with other callers
// let in (rpc/CallerHandOff.h); one of them may meanwhile destroy a Roamling it
// started, remove their Hubstead or destroy the root. Those objects announce
// their destruction (Departing, from their destructors), and a watch that
// watches one of them wakes at once, rather than sleep on for objects that are
// gone. A watch compares addresses only and never reaches an object, so that
// its sleep touches nothing of the library.
//
// Threads: a watch is made (before its objects are handed to other callers)
// and used on one thread; Departing is called on whichever thread destroys an
// object, any time.

#include <condition_variable>
#include <vector>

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

    // Called by a watchable object's destructor with its own address: wakes
    // every watch of it. Never throws.
    static void Departing(const void* object) noexcept;

private:
    const std::vector<const void*> fObjects;
    // Guarded by the watches' common mutex (DepartureWatch.cpp).
    bool fDeparted = false;
    std::condition_variable fWake;
};

} // namespace API::Detail
