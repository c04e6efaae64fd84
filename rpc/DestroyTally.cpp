#include "rpc/DestroyTally.h"

#include "rpc/Client.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC {

namespace {

// The tally in force on this thread (its outcomes), if any.
thread_local std::shared_ptr<DestroyOutcomes> tOutcomes;

bool Succeeded(const std::string& payload) noexcept
{
    try {
        return Detail::SplitReply(Deserialize(payload)).first == Client::kResultSuccess;
    } catch (...) {
        return false;
    }
}

} // namespace

void DestroyOutcomes::sent() noexcept { sent_.fetch_add(1, std::memory_order_relaxed); }

void DestroyOutcomes::answered(const std::string& payload, bool awaited) noexcept
{
    (!awaited || Succeeded(payload) ? confirmed_ : refused_).fetch_add(1, std::memory_order_acq_rel);
}

std::size_t DestroyOutcomes::unanswered() const noexcept
{
    // Answers are read first: a reply counted between the two reads must not
    // make the difference negative.
    const std::size_t answered = confirmed_.load(std::memory_order_acquire) + refused_.load(std::memory_order_acquire);
    const std::size_t sent = sent_.load(std::memory_order_acquire);
    return sent > answered ? sent - answered : 0;
}

std::size_t DestroyOutcomes::refused() const noexcept { return refused_.load(std::memory_order_acquire); }

DestroyTally::DestroyTally() : outcomes_(tOutcomes), owns_(!tOutcomes)
{
    if (owns_) {
        outcomes_ = std::make_shared<DestroyOutcomes>();
        tOutcomes = outcomes_;
    }
}

DestroyTally::~DestroyTally()
{
    if (owns_) {
        tOutcomes = nullptr;
    }
}

std::shared_ptr<DestroyOutcomes> DestroyTally::Current() noexcept { return tOutcomes; }

} // namespace Korbalux::RPC
