#include "api/hubstead/DepartureWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "rpc/ReplyWait.h"

namespace API::Detail {

namespace {

// The watches that sleep, or may. Never destroyed: the root's teardown, and
// with it Departing, may run while the process's static objects are destroyed.
struct Watches {
    std::mutex mutex;
    std::vector<DepartureWatch*> list;
    // list.size(), read without the mutex so that a destruction nobody
    // watches costs one load.
    std::atomic<std::size_t> count{0};
};

Watches& AllWatches()
{
    static Watches* const watches = new Watches();
    return *watches;
}

// Nanoseconds from now until `untilNs` on the system clock, 0 once it is past.
long long LeftUntil(long long untilNs)
{
    const long long nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return untilNs > nowNs ? untilNs - nowNs : 0;
}

} // namespace

DepartureWatch::DepartureWatch(std::vector<const void*> objects) : fObjects(std::move(objects))
{
    Watches& watches = AllWatches();
    const std::lock_guard<std::mutex> lock(watches.mutex);
    watches.list.push_back(this);
    watches.count.store(watches.list.size());
}

DepartureWatch::~DepartureWatch()
{
    Watches& watches = AllWatches();
    const std::lock_guard<std::mutex> lock(watches.mutex);
    watches.list.erase(std::remove(watches.list.begin(), watches.list.end(), this), watches.list.end());
    watches.count.store(watches.list.size());
}

bool DepartureWatch::SleepUntil(long long untilNs)
{
    Watches& watches = AllWatches();
    std::unique_lock<std::mutex> lock(watches.mutex);
    const long long sliceNs = Korbalux::RPC::kInterruptionSliceMs * 1000000LL;
    // What is left is counted anew after each slice, on the clock of `untilNs`.
    for (long long leftNs = LeftUntil(untilNs); !fDeparted && leftNs > 0; leftNs = LeftUntil(untilNs)) {
        fWake.wait_for(lock, std::chrono::nanoseconds(std::min(leftNs, sliceNs)));
        if (fDeparted) {
            break;
        }
        lock.unlock();
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
        lock.lock();
    }
    return fDeparted;
}

bool DepartureWatch::Departed() const
{
    const std::lock_guard<std::mutex> lock(AllWatches().mutex);
    return fDeparted;
}

void DepartureWatch::Departing(const void* object) noexcept
{
    Watches& watches = AllWatches();
    if (watches.count.load() == 0) {
        return;
    }
    const std::lock_guard<std::mutex> lock(watches.mutex);
    for (DepartureWatch* watch : watches.list) {
        if (std::find(watch->fObjects.begin(), watch->fObjects.end(), object) != watch->fObjects.end()) {
            watch->fDeparted = true;
            watch->fWake.notify_all();
        }
    }
}

} // namespace API::Detail
