#pragma once

#include <cstddef>

#include "common/PairedListMap.h"
#include "common/StaticVector.h"

namespace Korbalux::Communication {

// A counter map of at most N entries held inline (a key StaticVector followed by
// a value StaticVector), so a result record holding one needs no heap allocation.
// Capacities are 8 more than the ids of the counter family the map carries.
//
// Inserting a new key into a full map throws std::runtime_error
// "StaticVector Capacity exceeded." and leaves the map unchanged; lookups of keys
// already present never throw.
template <typename K, typename V, std::size_t N>
class StaticMap : public Detail::PairedListMap<StaticVector<K, N>, StaticVector<V, N>> {
    using Base = Detail::PairedListMap<StaticVector<K, N>, StaticVector<V, N>>;

public:
    using Base::Base;

    static constexpr std::size_t capacity() noexcept { return N; }
};

} // namespace Korbalux::Communication
