#pragma once

// The one table behind each API enumeration's text conversions: an array of
// {value, name} rows read both ways, so a name can never drift between the
// conversion to text and the parser.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "common/Utils.h"

namespace API::Detail {

template <typename E>
struct EnumName {
    E value;
    const char* name;
};

// The row's name; InvalidEnumException<E> carrying the value when no row has it.
// The name of `value`, or nullptr for a value outside the table (for callers
// that print a fallback instead of failing).
template <typename E, std::size_t N>
const char* FindEnumName(const EnumName<E> (&table)[N], E value) noexcept
{
    for (const EnumName<E>& row : table) {
        if (row.value == value) {
            return row.name;
        }
    }
    return nullptr;
}

// The value of the row whose name equals `text` exactly, letter case included;
// no value for any other text (for callers to whom an unknown text is normal).
template <typename E, std::size_t N>
std::optional<E> FindEnumValue(const EnumName<E> (&table)[N], const std::string& text) noexcept
{
    for (const EnumName<E>& row : table) {
        if (text == row.name) {
            return row.value;
        }
    }
    return std::nullopt;
}

// Writes the row's name, or "(Invalid: <number>)" for a value no row has.
template <typename E, std::size_t N>
std::ostream& WriteEnumName(std::ostream& out, const EnumName<E> (&table)[N], E value)
{
    if (const char* name = FindEnumName(table, value)) {
        return out << name;
    }
    return out << "(Invalid: " << static_cast<int>(value) << ")";
}

template <typename E, std::size_t N>
std::string EnumToName(const EnumName<E> (&table)[N], E value)
{
    if (const char* name = FindEnumName(table, value)) {
        return name;
    }
    throw InvalidEnumException<E>(value);
}

// The first row whose name equals the text, both lower-cased; no trimming, no
// prefixes. PrivateExceptions::ParseEnumException "<label>: <text>" otherwise,
// the text as given.
template <typename E, std::size_t N>
E EnumFromName(const EnumName<E> (&table)[N], const std::string& text, const char* label)
{
    const std::string wanted = StringToLower(text);
    for (const EnumName<E>& row : table) {
        if (StringToLower(row.name) == wanted) {
            return row.value;
        }
    }
    throw PrivateExceptions::ParseEnumException(std::string(label) + ": " + text);
}

} // namespace API::Detail
