#pragma once

// Wire enumerations whose every value the client knows. Such an enumeration
// lists its values once, beside its declaration and in its own namespace, where
// argument-dependent lookup finds them:
//
//     enum class DeviceState : int { Unavailable = 100, ... };
//     inline constexpr DeviceState kDeviceStates[] = {DeviceState::Unavailable, ...};
//     constexpr RPC::WireValues<DeviceState> KnownWireValues(DeviceState)
//     {
//         return {"device state", kDeviceStates};
//     }
//
// A reply carrying another value of it cannot be read into anything the
// client offers, so the reply readers refuse it as they refuse any reply they
// cannot read: a value read as the enumeration (a result, a record member, a
// map key) throws UnknownWireValue, which the reply decoder turns into
// ClientErrors::MalformedReply naming the command ("device state 999, none of
// 100, 200, 300, 400, 500"). A command whose reply is the enumeration's number
// as a plain integer says so with Communication::Carries (communication/commands/Command.h).
//
// An enumeration that lists nothing takes every value: counter ids, value
// keys and statuses a server may extend are read as they come.
//
// Threads: any; nothing here holds state.

#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace Korbalux::RPC {

template <typename E>
struct WireValues {
    // What the value is, in the words of an error text.
    const char* what;
    std::span<const E> values;
};

template <typename E>
concept ClosedWireEnum = requires(E value)
{
    {
        KnownWireValues(value)
        } -> std::same_as<WireValues<E>>;
};

// A value of a closed wire enumeration that it does not list, met while a
// reply was read. Its text is the problem as MalformedReply reports it.
class UnknownWireValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Detail {

std::string DescribeUnknownWireValue(const char* what, long long value, std::span<const long long> known);

} // namespace Detail

// "<what> <value>, none of <known values>" when `value` is not listed by its
// enumeration E; nothing when it is, or when E lists nothing. `value` is the
// number as it came (an enumeration value or the plain integer carrying one).
template <typename E, typename Number>
std::optional<std::string> UnknownWireValueProblem(Number value)
{
    if constexpr (ClosedWireEnum<E>) {
        const WireValues<E> known = KnownWireValues(E{});
        const long long number = static_cast<long long>(value);
        long long numbers[64];
        std::size_t count = 0;
        for (const E listed : known.values) {
            if (static_cast<long long>(listed) == number) {
                return std::nullopt;
            }
            if (count < std::size(numbers)) {
                numbers[count++] = static_cast<long long>(listed);
            }
        }
        return Detail::DescribeUnknownWireValue(known.what, number, std::span<const long long>(numbers, count));
    } else {
        return std::nullopt;
    }
}

// Throws UnknownWireValue for a value its enumeration does not list.
template <typename E>
void CheckWireValue(E value)
{
    if constexpr (ClosedWireEnum<E>) {
        if (std::optional<std::string> problem = UnknownWireValueProblem<E>(value)) {
            throw UnknownWireValue(*problem);
        }
    }
}

// Whether the value is one its enumeration lists (always, for one that lists nothing).
template <typename E>
bool IsKnownWireValue(E value)
{
    if constexpr (ClosedWireEnum<E>) {
        for (const E listed : KnownWireValues(E{}).values) {
            if (listed == value) {
                return true;
            }
        }
        return false;
    } else {
        return true;
    }
}

} // namespace Korbalux::RPC
