#pragma once

// How a simulated server refuses a value: with the error class a real server
// raises, carrying what was refused (or what is missing) as its message, so
// that the client's error text names it ("Incomplete config: RemoteAddress",
// "Bad IPv6 address: zz"). For the classes that carry no value of their own.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "communication/Exceptions.h"

namespace sim {

template <typename Error>
class Refusal : public Error {
public:
    template <typename T>
    explicit Refusal(const T& refused) : Error(Korbalux::Communication::Detail::StreamText(refused))
    {
    }
};

// The refusal of a setting's value: InvalidConfig whose message names the
// setting, the value and the rule it breaks, "<setting> <value> <rule>", so
// that a script reads "Invalid config: field modifier maximum 5 is not above
// its minimum 10" where a bare "5" would leave it guessing which setting and
// which bound.
template <typename T>
Korbalux::Communication::InvalidConfig InvalidSetting(std::string_view setting, const T& value, std::string_view rule)
{
    return Korbalux::Communication::InvalidConfig(
        std::string(setting) + " " + Korbalux::Communication::Detail::StreamText(value) + " " + std::string(rule));
}

// Returns `value` when it lies within [low, high]; otherwise throws
// InvalidSetting with the rule "is outside <low> to <high>", or "is below
// <low>" when the type's largest value is the upper bound. A NaN or an
// infinity is refused whatever the range, with the rule "is not a finite
// number".
template <typename T>
T RequireWithin(std::string_view setting, T value, T low, T high)
{
    using Korbalux::Communication::Detail::StreamText;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            throw InvalidSetting(setting, value, "is not a finite number");
        }
    }
    if (value >= low && value <= high) {
        return value;
    }
    if (high == std::numeric_limits<T>::max()) {
        throw InvalidSetting(setting, value, "is below " + StreamText(low));
    }
    throw InvalidSetting(setting, value, "is outside " + StreamText(low) + " to " + StreamText(high));
}

// RequireWithin with no upper bound: "<setting> <value> is below <least>";
// a NaN or an infinity "is not a finite number".
template <typename T>
T RequireAtLeast(std::string_view setting, T value, T least)
{
    return RequireWithin(setting, value, least, std::numeric_limits<T>::max());
}

} // namespace sim
