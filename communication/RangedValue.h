#pragma once

#include <type_traits>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"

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
    static T Check(T value)
    {
        if (value < Min || value > Max) {
            throw InvalidConfig(value);
        }
        return value;
    }

    friend bool operator==(const RangedValue& a, const RangedValue& b) = default;

private:
    T m_value;
};

// On the wire a ranged value is its T. Packing checks the range again, so
// nothing is packed for a bad value; reading a value outside the range throws
// InvalidConfig and leaves `out` unchanged. The composite templates of
// rpc/CompositePacking.h find these by argument-dependent lookup.
template <typename T, T Min, T Max>
RPC::RecursiveAttribute Pack(const RangedValue<T, Min, Max>& value)
{
    return RPC::Pack(RangedValue<T, Min, Max>::Check(value.get()));
}

template <typename T, T Min, T Max>
void Unpack(const RPC::RecursiveAttribute& in, RangedValue<T, Min, Max>& out)
{
    T value{};
    RPC::Unpack(in, value);
    out = RangedValue<T, Min, Max>(value);
}

} // namespace Korbalux::Communication
