#pragma once

// A first-in first-out queue whose slots are used again: taking an element
// out leaves its slot, buffers and all, for a later one, so that a queue
// that fills and drains by the frame allocates only when it grows past its
// deepest. An element put in is what its slot held before until the caller
// sets it (`pushSlot`).
//
// Threads: whoever owns it.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sim::traffic {

template <typename T>
class ReusedRing {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // The slots it holds, used or not.
    std::size_t capacity() const { return slots_.size(); }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    T& back() { return at(size_ - 1); }
    // The element `index` places behind the front.
    T& at(std::size_t index) { return slots_[place(index)]; }
    const T& at(std::size_t index) const { return slots_[place(index)]; }

    // A slot at the back, holding whatever an element taken out left there.
    T& pushSlot()
    {
        if (size_ == slots_.size()) {
            grow();
        }
        ++size_;
        return back();
    }
    // A slot at the front, likewise.
    T& pushFrontSlot()
    {
        if (size_ == slots_.size()) {
            grow();
        }
        head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
        ++size_;
        return front();
    }
    void popFront()
    {
        head_ = place(1);
        --size_;
    }
    // When empty, gives its slots back if it holds more than `slots`: a
    // deep queue drained keeps no memory for a next one.
    void releaseIfEmptyAbove(std::size_t slots)
    {
        if (size_ == 0 && slots_.size() > slots) {
            *this = ReusedRing();
        }
    }
    // Empties it, keeping the slots.
    void clear()
    {
        head_ = 0;
        size_ = 0;
    }

private:
    // Where `index` (below the slots' count) places behind the front lies: a
    // subtraction, not a division, as a queue pushes and pops per frame.
    std::size_t place(std::size_t index) const
    {
        const std::size_t place = head_ + index;
        return place >= slots_.size() ? place - slots_.size() : place;
    }
    void grow()
    {
        std::vector<T> slots(std::max<std::size_t>(4, 2 * slots_.size()));
        for (std::size_t index = 0; index < size_; ++index) {
            slots[index] = std::move(at(index));
        }
        slots_ = std::move(slots);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace sim::traffic
