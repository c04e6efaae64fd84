#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Korbalux::Communication {

// A vector of at most N elements kept inline: result records that hold one are a
// single block with no heap allocation, so they copy wholesale.
//
// Layout: the N slots, then the element count as an unsigned 32-bit integer.
// Slots beyond the count are always value-initialised, so two vectors with equal
// elements are equal block for block as well.
//
// Throws:
//  - push_back on a full vector: std::runtime_error "StaticVector Capacity exceeded."
//  - assign of a range longer than N: std::out_of_range
//    "StaticVector::assign: given range exceeds capacity."
//  - at() beyond the count: std::out_of_range.
// Every failing operation leaves the vector unchanged.
template <typename T, std::size_t N>
class StaticVector {
    static_assert(N <= UINT32_MAX, "the element count is stored in 32 bits");

public:
    using value_type = T;
    using size_type = std::uint32_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    StaticVector() = default;

    static constexpr std::size_t capacity() noexcept { return N; }
    std::size_t size() const noexcept { return m_count; }
    bool empty() const noexcept { return m_count == 0; }

    iterator begin() noexcept { return m_slots.data(); }
    iterator end() noexcept { return m_slots.data() + m_count; }
    const_iterator begin() const noexcept { return m_slots.data(); }
    const_iterator end() const noexcept { return m_slots.data() + m_count; }

    // Unchecked: index must be below size().
    T& operator[](std::size_t index) noexcept { return m_slots[index]; }
    const T& operator[](std::size_t index) const noexcept { return m_slots[index]; }

    T& at(std::size_t index)
    {
        checkIndex(index);
        return m_slots[index];
    }
    const T& at(std::size_t index) const
    {
        checkIndex(index);
        return m_slots[index];
    }

    void push_back(const T& value)
    {
        checkRoomForOne();
        m_slots[m_count] = value;
        ++m_count;
    }
    void push_back(T&& value)
    {
        checkRoomForOne();
        m_slots[m_count] = std::move(value);
        ++m_count;
    }

    // Drops the last element; the vector must not be empty.
    void pop_back() noexcept(std::is_nothrow_default_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>)
    {
        --m_count;
        m_slots[m_count] = T{};
    }

    // Replaces the contents with [first, last). The length is measured before
    // anything is written, so a range that does not fit changes nothing.
    template <std::forward_iterator It>
    void assign(It first, It last)
    {
        const auto length = std::distance(first, last);
        if (length < 0 || static_cast<std::size_t>(length) > N) {
            throw std::out_of_range("StaticVector::assign: given range exceeds capacity.");
        }
        const auto newCount = static_cast<size_type>(length);
        std::copy(first, last, m_slots.begin());
        std::fill(m_slots.begin() + newCount, m_slots.begin() + std::max(newCount, m_count), T{});
        m_count = newCount;
    }

    friend bool operator==(const StaticVector& a, const StaticVector& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void checkRoomForOne() const
    {
        if (m_count >= N) {
            throw std::runtime_error("StaticVector Capacity exceeded.");
        }
    }
    void checkIndex(std::size_t index) const
    {
        if (index >= m_count) {
            throw std::out_of_range("StaticVector::at: index beyond the element count.");
        }
    }

    std::array<T, N> m_slots{};
    size_type m_count = 0;
};

} // namespace Korbalux::Communication
