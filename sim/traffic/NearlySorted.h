#pragma once

// Sorting what comes nearly in order: a run's arrivals are collected in the
// order its packets leave, which the link's jitter and a line's queue stir
// only a few places, so sorting each such stretch by insertion costs a few
// moves a packet where a general sort costs a logarithm of the slice's size;
// stretches are then merged. A stretch stirred more than a few places a
// packet is sorted the general way, so the result never depends on the input
// being nearly sorted, only the cost does.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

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

} // namespace sim::traffic
