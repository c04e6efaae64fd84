#pragma once

#include <type_traits>

#include "communication/Exceptions.h"

namespace Korbalux::Communication {

// A number that must lie in the closed range [Min, Max]: port numbers
// (RangedValue<int, 1, 2147483647>) and durations in nanoseconds
// (RangedValue<long long, 1, 9223372036854775807>). Building one from a value
// outside the range throws InvalidConfig carrying the value in decimal, so a
// bad setter argument is refused before anything is sent. The packer and the
// reply reader check again.
template <typename T, T Min, T Max>
class RangedValue {
    static_assert(std::is_integral_v<T> && Min <= Max);

public:
    using value_type = T;

    // Min, so that a value a reader fills in place starts inside the range.
    RangedValue() noexcept : m_value(Min) {}
    // Implicit: the setters hand over plain numbers.
    RangedValue(T value) : m_value(Check(value)) {}

    T get() const noexcept { return m_value; }

    // Returns value, or throws InvalidConfig(value) when it lies outside the range.
    static T Check(T value) {
        if (value < Min || value > Max) {
            throw InvalidConfig(value);
        }
        return value;
    }

    friend bool operator==(const RangedValue& a, const RangedValue& b) = default;

private:
    T m_value;
};

}  // namespace Korbalux::Communication
