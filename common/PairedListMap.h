#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace Korbalux::Communication::Detail {

// The shape shared by the counter maps: a key list and a value list paired by
// position, keys in insertion order, looked up by linear search from the first
// key. The servers send counter maps in this form and the readers keep the two
// lists exactly as received, so no index or hash is built.
//
// Invariant: both lists are equally long. Lookups still stop at the shorter of
// the two, so no lookup ever reads past either list.
template <typename KeyList, typename ValueList>
class PairedListMap {
public:
    using key_type = typename KeyList::value_type;
    using mapped_type = typename ValueList::value_type;

    PairedListMap() = default;

    // Takes over two lists as received. Throws std::invalid_argument when their
    // lengths differ; nothing is kept then.
    PairedListMap(KeyList keys, ValueList values)
    {
        if (keys.size() != values.size()) {
            throw std::invalid_argument("Counter map: number of keys != number of values.");
        }
        m_keys = std::move(keys);
        m_values = std::move(values);
    }

    std::size_t size() const noexcept { return std::min(m_keys.size(), m_values.size()); }
    bool empty() const noexcept { return size() == 0; }

    const KeyList& keys() const noexcept { return m_keys; }
    const ValueList& values() const noexcept { return m_values; }

    // The value of the first occurrence of key, or nullptr when the key is absent.
    const mapped_type* find(const key_type& key) const
    {
        const std::size_t index = indexOf(key);
        return index < size() ? &m_values[index] : nullptr;
    }
    mapped_type* find(const key_type& key)
    {
        const std::size_t index = indexOf(key);
        return index < size() ? &m_values[index] : nullptr;
    }

    bool contains(const key_type& key) const { return indexOf(key) < size(); }

    // The value of key; an absent key is appended with a value-initialised (zero)
    // value first. When the lists cannot grow the error of the key list is raised
    // and the map is unchanged.
    mapped_type& operator[](const key_type& key)
    {
        if (mapped_type* value = find(key)) {
            return *value;
        }
        m_keys.push_back(key);
        try {
            m_values.push_back(mapped_type{});
        } catch (...) {
            m_keys.pop_back();
            throw;
        }
        return m_values[m_values.size() - 1];
    }

    friend bool operator==(const PairedListMap& a, const PairedListMap& b)
    {
        return a.m_keys == b.m_keys && a.m_values == b.m_values;
    }

private:
    std::size_t indexOf(const key_type& key) const
    {
        const std::size_t count = size();
        for (std::size_t i = 0; i < count; ++i) {
            if (m_keys[i] == key) {
                return i;
            }
        }
        return count;
    }

    KeyList m_keys;
    ValueList m_values;
};

} // namespace Korbalux::Communication::Detail
