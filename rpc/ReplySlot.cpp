#include "rpc/ReplySlot.h"

#include <utility>

namespace Korbalux::RPC {

template <typename Store>
void ReplySlot::settle(Store&& store) noexcept
{
    if (claimed_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    store();
    ready_.store(true, std::memory_order_release);
    // A waiter checks ready_ under the mutex before it sleeps: taking the mutex
    // here orders this store before that check or after the waiter sleeps, so
    // the notification is never lost. Without a sleeper the notification costs
    // no system call, which is the common case when the caller polls.
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    settled_.notify_one();
}

void ReplySlot::setValue(std::string payload) noexcept
{
    settle([&] { payload_ = std::move(payload); });
}

void ReplySlot::setError(std::exception_ptr error) noexcept
{
    settle([&] { error_ = std::move(error); });
}

void ReplySlot::wait() const
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [this] { return ready(); });
}

bool ReplySlot::waitUntil(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return settled_.wait_until(lock, deadline, [this] { return ready(); });
}

std::string ReplySlot::take()
{
    if (error_) {
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
    return std::move(payload_);
}

} // namespace Korbalux::RPC
