#pragma once

// How long a thread polls for something about to happen (a reply a few
// microseconds away, the next request of a caller in a loop) before it goes to
// sleep. Sleeping and being woken costs a system call on each side and a context
// switch, more than a whole loopback round trip; polling costs a core while it
// lasts. The window adapts: polls that catch what they wait for keep it at its
// longest, polls that miss halve it, down to nothing, so a thread whose waits
// are long (an idle connection, a slow server) sleeps at once. A zero window
// still polls at full length every kProbeInterval waits, so that it recovers
// once waits get short again.
//
// Polling yields the core between two looks: on a machine with more runnable
// threads than cores, a thread that held its core while polling would keep the
// very thread it waits for (the server, the input/output thread) from running:
// measured on a loaded machine, polling with a bare pause instruction made calls
// slower than sleeping did, polling with yields faster. Without other runnable
// threads a yield returns at once, but it is still a system call (about a
// microsecond on a virtual machine): where a look is itself a system call (a
// poll of an io_context), a yield after every look doubles the time between two
// looks and so the delay in noticing what arrived (measured: the simulator's
// answers came about 5 % sooner yielding every fourth look than every look).
// Such a window yields only every few looks: its looks enter the kernel anyway,
// where a thread woken on the same core can take the core over, and the yields
// still hand the core to threads that were already waiting for it.
//
// Threads: one window may be shared by any number of threads (relaxed atomics:
// the window is a hint, not a contract).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace Korbalux::RPC {

class SpinWindow {
public:
    // A loopback round trip to a server that answers at once, with room for the
    // server's work and the caller's between calls. Twice the longest such trip
    // seen on a virtual machine (25 to 45 us): one slow reply then halves the
    // window to a length that still catches the next one, where a window of 50 us
    // fell below the usual wait and closed.
    static constexpr std::chrono::nanoseconds kLongest{100'000};
    // Below this a poll cannot catch anything worth having: the window closes.
    static constexpr std::chrono::nanoseconds kShortest{2'000};
    static constexpr unsigned kProbeInterval = 64;
    // For looks that are system calls: a yield about every five microseconds.
    static constexpr unsigned kSystemCallLooksPerYield = 4;

    // Yields the core after every `looksPerYield` looks that missed (at least 1).
    explicit SpinWindow(unsigned looksPerYield = 1) noexcept : looksPerYield_(looksPerYield == 0 ? 1 : looksPerYield) {}

    // Polls `done` (which must not block) until it returns true or the window
    // has passed; true when it returned true. Adapts the window to the outcome.
    template <typename Done>
    bool poll(Done&& done);

    // The length of the next poll; zero means sleep at once.
    std::chrono::nanoseconds current() const noexcept
    {
        return std::chrono::nanoseconds(windowNs_.load(std::memory_order_relaxed));
    }

private:
    std::chrono::nanoseconds next() noexcept;
    void caught() noexcept;
    void missed() noexcept;

    std::atomic<std::int64_t> windowNs_{kLongest.count()};
    std::atomic<unsigned> closedWaits_{0};
    const unsigned looksPerYield_;
};

template <typename Done>
bool SpinWindow::poll(Done&& done)
{
    const std::chrono::nanoseconds window = next();
    if (window.count() == 0) {
        return done();
    }
    const auto end = std::chrono::steady_clock::now() + window;
    unsigned looks = 0;
    do {
        if (done()) {
            caught();
            return true;
        }
        if (++looks == looksPerYield_) {
            looks = 0;
            std::this_thread::yield();
        }
    } while (std::chrono::steady_clock::now() < end);
    if (done()) {
        caught();
        return true;
    }
    missed();
    return false;
}

} // namespace Korbalux::RPC
