#include "tests/rpc/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largestBytes{0};

void record(std::size_t size) {
    std::size_t seen = largestBytes.load(std::memory_order_relaxed);
    while (size > seen && !largestBytes.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

}  // namespace

namespace Korbalux::RPC::Testing {

void ResetLargestAllocation() { largestBytes.store(0, std::memory_order_relaxed); }

std::size_t LargestAllocationBytes() { return largestBytes.load(std::memory_order_relaxed); }

}  // namespace Korbalux::RPC::Testing

// The replaced forms are the ones every other form of new and delete falls back
// on, so each allocation is seen once and freed by its own counterpart.
void* operator new(std::size_t size) {
    record(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
