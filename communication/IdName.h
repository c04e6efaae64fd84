#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Korbalux::Communication {

// One row of a fixed name table: the number a server sends and the text that stands for it.
// Every wire enumeration with printed names keeps exactly one array of these rows.
struct IdName {
    std::int32_t id;
    std::string_view name;
};

// Linear search: the tables hold a few dozen rows at most and are only ever read.
constexpr std::optional<std::string_view> FindName(std::span<const IdName> table, std::int32_t id)
{
    for (const IdName& row : table) {
        if (row.id == id) {
            return row.name;
        }
    }
    return std::nullopt;
}

} // namespace Korbalux::Communication
