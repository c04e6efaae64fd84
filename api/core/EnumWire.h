#pragma once

// The one table between an API enumeration and the wire's: an array of
// {API value, wire value} rows read both ways, so that neither side writes the
// other's numbers again and no conversion goes through a plain number.

#include <cstddef>
#include <optional>

#include "api/core/InvalidEnumException.h"

namespace API::Detail {

template <typename Api, typename Wire>
struct EnumWire {
    Api api;
    Wire wire;
};

// The wire value of `value`; InvalidEnumException<Api> carrying it when no row has it.
template <typename Api, typename Wire, std::size_t N>
Wire ToWire(const EnumWire<Api, Wire> (&table)[N], Api value)
{
    for (const EnumWire<Api, Wire>& row : table) {
        if (row.api == value) {
            return row.wire;
        }
    }
    throw InvalidEnumException<Api>(value);
}

// The API value of a wire value, or nothing when no row has it (for callers to
// whom a value they do not know is normal).
template <typename Api, typename Wire, std::size_t N>
std::optional<Api> FindFromWire(const EnumWire<Api, Wire> (&table)[N], Wire value) noexcept
{
    for (const EnumWire<Api, Wire>& row : table) {
        if (row.wire == value) {
            return row.api;
        }
    }
    return std::nullopt;
}

// The same; InvalidEnumException<Wire> carrying the value when no row has it.
template <typename Api, typename Wire, std::size_t N>
Api FromWire(const EnumWire<Api, Wire> (&table)[N], Wire value)
{
    if (const std::optional<Api> found = FindFromWire(table, value)) {
        return *found;
    }
    throw InvalidEnumException<Wire>(value);
}

} // namespace API::Detail
