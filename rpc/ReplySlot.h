#pragma once

// The hand-off of one synchronous call's reply from the input/output thread to
// the one caller waiting for it: lighter than std::promise/std::future, and
// readable without a system call, so that a caller may poll it while the reply
// is a few microseconds away (rpc/ReplyWait.h).
//
// Threads: settled once, by one thread (setValue or setError); waited for and
// taken by one other thread. Shared between the two by std::shared_ptr.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

namespace Korbalux::RPC {

class ReplySlot {
public:
    ReplySlot() = default;
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // Settle the slot; a second settlement is ignored.
    void setValue(std::string payload) noexcept;
    void setError(std::exception_ptr error) noexcept;

    // True once settled; never waits.
    bool ready() const noexcept { return ready_.load(std::memory_order_acquire); }

    // Sleeps until settled.
    void wait() const;
    // Sleeps until settled or `deadline` (steady clock); true when settled.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

    // The payload, or rethrows the stored error. Only once ready(), and once.
    std::string take();

private:
    template <typename Store>
    void settle(Store&& store) noexcept;

    std::atomic<bool> ready_{false};
    std::atomic<bool> claimed_{false};
    std::string payload_;
    std::exception_ptr error_;
    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
};

} // namespace Korbalux::RPC
