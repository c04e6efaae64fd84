#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Korbalux::Communication {

// A tuple whose elements are named by tag types instead of positions. Each tag
// names its element type as `Tag::type`:
//
//     struct RxBytes { using type = long long; };
//     NamedTuple<RxBytes, TxBytes> counters;
//     counters.get<RxBytes>() = 5;
//
// On the wire it is the plain tuple of its elements in tag order.
template <typename... Tags>
class NamedTuple {
public:
    using Tuple = std::tuple<typename Tags::type...>;

    NamedTuple() = default;
    explicit NamedTuple(typename Tags::type... values) : m_values(std::move(values)...) {}

    template <typename Tag>
    auto& get() noexcept
    {
        return std::get<indexOf<Tag>()>(m_values);
    }
    template <typename Tag>
    const auto& get() const noexcept
    {
        return std::get<indexOf<Tag>()>(m_values);
    }

    Tuple& asTuple() noexcept { return m_values; }
    const Tuple& asTuple() const noexcept { return m_values; }

    friend bool operator==(const NamedTuple& a, const NamedTuple& b) { return a.m_values == b.m_values; }

private:
    template <typename Tag>
    static constexpr std::size_t indexOf()
    {
        constexpr bool matches[] = {std::is_same_v<Tag, Tags>...};
        std::size_t found = sizeof...(Tags);
        for (std::size_t i = 0; i < sizeof...(Tags); ++i) {
            if (matches[i]) {
                found = i;
            }
        }
        return found;
    }

    template <typename Tag>
    static constexpr bool occursOnce()
    {
        return (std::size_t{0} + ... + std::size_t{std::is_same_v<Tag, Tags>}) == 1;
    }
    static_assert((occursOnce<Tags>() && ...), "each tag may name only one element");

    Tuple m_values;
};

} // namespace Korbalux::Communication
