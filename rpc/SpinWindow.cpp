/*
 * Adapts the polling window around each poll(): next() picks the length, then caught() or missed()
 * adjusts it, neither being called after a zero length.
 */
#include "rpc/SpinWindow.h"

namespace Korbalux::RPC {

std::chrono::nanoseconds SpinWindow::next() noexcept
{
    const std::chrono::nanoseconds window = current();
    if (window.count() != 0) {
        return window;
    }
    // fetch_add returns the old count, so waits 1 to 63 after closing get zero and the 64th
    // probes.
    const bool probe = closedWaits_.fetch_add(1, std::memory_order_relaxed) % kProbeInterval == kProbeInterval - 1;
    return probe ? kLongest : std::chrono::nanoseconds::zero();
}

void SpinWindow::caught() noexcept { windowNs_.store(kLongest.count(), std::memory_order_relaxed); }

void SpinWindow::missed() noexcept
{
    // From 100000 ns, five misses in a row leave 3125; the sixth gives 1562 and closes.
    const std::int64_t halved = windowNs_.load(std::memory_order_relaxed) / 2;
    if (halved < kShortest.count()) {
        // Counted from the closing, so the first probe comes a whole interval later.
        closedWaits_.store(0, std::memory_order_relaxed);
        windowNs_.store(0, std::memory_order_relaxed);
        return;
    }
    windowNs_.store(halved, std::memory_order_relaxed);
}

} // namespace Korbalux::RPC
