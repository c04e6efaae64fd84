#include "rpc/ReplyWait.h"

#include <algorithm>
#include <atomic>

namespace Korbalux::RPC {

namespace {

std::atomic<InterruptionCheck> gInterruptionCheck{nullptr};

}  // namespace

void SetInterruptionCheck(InterruptionCheck check) noexcept {
    gInterruptionCheck.store(check, std::memory_order_release);
}

bool AwaitReply(const std::future<std::string>& reply, std::optional<std::chrono::steady_clock::time_point> deadline) {
    using Clock = std::chrono::steady_clock;
    const InterruptionCheck check = gInterruptionCheck.load(std::memory_order_acquire);
    if (check == nullptr) {
        if (!deadline) {
            reply.wait();
            return true;
        }
        return reply.wait_until(*deadline) == std::future_status::ready;
    }
    // A reply that arrives ends the slice at once: slicing costs only a wake-up
    // per slice while nothing comes.
    for (;;) {
        Clock::time_point sliceEnd = Clock::now() + std::chrono::milliseconds(kInterruptionSliceMs);
        if (deadline) {
            sliceEnd = std::min(sliceEnd, *deadline);
        }
        if (reply.wait_until(sliceEnd) == std::future_status::ready) {
            return true;
        }
        if (check()) {
            throw WaitInterrupted();
        }
        if (deadline && Clock::now() >= *deadline) {
            return false;
        }
    }
}

}  // namespace Korbalux::RPC
