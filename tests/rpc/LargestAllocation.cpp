#include "tests/rpc/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> largestBytes{0};
std::atomic<long long> liveBytes{0};
std::atomic<std::size_t> allocations{0};

void record(std::size_t size)
{
    std::size_t seen = largestBytes.load(std::memory_order_relaxed);
    while (size > seen && !largestBytes.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

} // namespace

namespace Korbalux::RPC::Testing {

void ResetLargestAllocation() { largestBytes.store(0, std::memory_order_relaxed); }

std::size_t LargestAllocationBytes() { return largestBytes.load(std::memory_order_relaxed); }

long long LiveAllocationBytes() { return liveBytes.load(std::memory_order_relaxed); }

std::size_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

} // namespace Korbalux::RPC::Testing

// The replaced forms are the ones every other form of new and delete falls back
// on, so each allocation is seen once and freed by its own counterpart.
void* operator new(std::size_t size)
{
    record(size);
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block) {
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    }
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
