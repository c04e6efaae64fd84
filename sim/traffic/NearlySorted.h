#pragma once

// Sorting what comes nearly in order: a run's arrivals are collected in the
// order its packets leave, which the link's jitter and a line's queue stir
// only a few places, so sorting each such stretch by insertion costs a few
// moves a packet where a general sort costs a logarithm of the slice's size;
// stretches are then merged. A stretch stirred more than a few places a
// packet is sorted the general way, so the result never depends on the input
// being nearly sorted, only the cost does. Likewise a queue taken earliest
// first whose items mostly come in order costs a copy per item, not a
// logarithm.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "sim/traffic/ReusedRing.h"

namespace sim::traffic {

// Moves an insertion sort may make per item before it gives way.
inline constexpr std::size_t kInsertionMovesPerItem = 16;

// Sorts [first, last) by operator<.
template <typename Iterator>
void SortNearlySorted(Iterator first, Iterator last)
{
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    const std::size_t budget = kInsertionMovesPerItem * count + 64;
    std::size_t moves = 0;
    for (Iterator next = first; next != last; ++next) {
        if (next == first || !(*next < *std::prev(next))) {
            continue;
        }
        auto item = std::move(*next);
        Iterator hole = next;
        do {
            *hole = std::move(*std::prev(hole));
            --hole;
            if (++moves > budget) {
                *hole = std::move(item);
                std::sort(first, last);
                return;
            }
        } while (hole != first && item < *std::prev(hole));
        *hole = std::move(item);
    }
}

// Sorts `items`, whose stretches start at `starts` (ascending; each nearly
// sorted), by operator<.
template <typename T>
void SortStretches(std::vector<T>& items, const std::vector<std::size_t>& starts)
{
    for (std::size_t n = 0; n <= starts.size(); ++n) {
        const std::size_t begin = n == 0 ? 0 : starts[n - 1];
        const std::size_t end = n < starts.size() ? starts[n] : items.size();
        if (begin >= end) {
            continue;
        }
        SortNearlySorted(items.begin() + static_cast<std::ptrdiff_t>(begin),
                         items.begin() + static_cast<std::ptrdiff_t>(end));
        std::inplace_merge(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(begin),
                           items.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

// A queue that hands out its earliest item first (by operator<; of equal
// ones, any). An item that comes no earlier than the last one in order joins
// them at the back of a ring; one that comes earlier waits in a heap.
template <typename T>
class MostlyInOrderQueue {
public:
    bool empty() const { return inOrder_.empty() && others_.empty(); }
    std::size_t size() const { return inOrder_.size() + others_.size(); }
    const T& earliest() const { return fromOthers() ? others_.front() : inOrder_.front(); }

    void push(const T& item)
    {
        if (inOrder_.empty() || !(item < inOrder_.back())) {
            inOrder_.pushSlot() = item;
        } else {
            others_.push_back(item);
            std::push_heap(others_.begin(), others_.end(), Later);
        }
    }
    // Takes the earliest out (not empty).
    T pop()
    {
        if (fromOthers()) {
            std::pop_heap(others_.begin(), others_.end(), Later);
            T item = std::move(others_.back());
            others_.pop_back();
            return item;
        }
        T item = std::move(inOrder_.front());
        inOrder_.popFront();
        inOrder_.releaseIfEmptyAbove(kSlotsKeptAtMost);
        return item;
    }

private:
    // Well above what a delivery's slice holds, which a drain every slice
    // would otherwise allocate anew each time.
    static constexpr std::size_t kSlotsKeptAtMost = 1 << 16;
    static bool Later(const T& one, const T& other) { return other < one; }
    bool fromOthers() const { return !others_.empty() && (inOrder_.empty() || others_.front() < inOrder_.front()); }

    ReusedRing<T> inOrder_;
    // A heap, the earliest on top.
    std::vector<T> others_;
};

} // namespace sim::traffic
