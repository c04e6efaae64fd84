#pragma once

// Reading one counter out of a received counter map.
//
// The map's find() stops at the shorter of its id and value lists, so an id
// without a value at its position reads as unavailable: the lookup never
// returns another counter's value and never reads past the value list.

#include <limits>
#include <optional>

#include "api/core/PrivateExceptions.h"

namespace API {

// The value of `id`, or nothing when the map lacks it.
template <typename Map>
std::optional<long long> TryGetCounter(const Map& counters, typename Map::key_type id)
{
    if (const auto* value = counters.find(id)) {
        return static_cast<long long>(*value);
    }
    return std::nullopt;
}

// The value of `id`; PrivateExceptions::CounterUnavailable naming the counter
// when the map lacks it.
template <typename Map>
long long GetCounter(const Map& counters, typename Map::key_type id)
{
    if (const auto* value = counters.find(id)) {
        return static_cast<long long>(*value);
    }
    throw PrivateExceptions::CounterUnavailable(id);
}

// later - earlier, held at the int64 bounds where the exact difference does
// not fit: the counters come from the server and may be anything.
inline long long CounterDifference(long long later, long long earlier)
{
    long long difference = 0;
    if (__builtin_sub_overflow(later, earlier, &difference)) {
        return earlier < 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    }
    return difference;
}

} // namespace API
