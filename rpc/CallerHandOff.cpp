/*
 * Keeps the embedding's two hooks in process-wide atomics, which each OtherCallersIn reads once,
 * at construction.
 */
#include "rpc/CallerHandOff.h"

#include <atomic>

#include "rpc/ReplyWait.h"

namespace Korbalux::RPC {

namespace {

std::atomic<bool (*)() noexcept> gRelease{nullptr};
std::atomic<bool (*)() noexcept> gRetake{nullptr};

} // namespace

void SetCallerHandOff(CallerHandOff hooks) noexcept
{
    // Stored before `release`, which the constructor loads first: a thread that sees a new
    // `release` also sees its `retake`.
    gRetake.store(hooks.retake, std::memory_order_release);
    gRelease.store(hooks.release, std::memory_order_release);
}

OtherCallersIn::OtherCallersIn() noexcept
{
    const auto release = gRelease.load(std::memory_order_acquire);
    const auto retake = gRetake.load(std::memory_order_acquire);
    if (release != nullptr && retake != nullptr && release()) {
        retake_ = retake;
    }
}

void OtherCallersIn::retake()
{
    const auto retake = retake_;
    // Cleared before the hook runs, so a second call does nothing, even after a throw.
    retake_ = nullptr;
    if (retake != nullptr && !retake()) {
        throw WaitInterrupted();
    }
}

} // namespace Korbalux::RPC
