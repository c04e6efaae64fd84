#pragma once

#include "api/core/RemoteException.h"

#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "rpc/WireEnum.h"

namespace API {

namespace Detail {

inline constexpr char InvalidEnumCode[] = "InvalidEnumException";

// The qualified, readable name of `type`, ": " and the number in decimal.
std::string DescribeInvalidEnumValue(const std::type_info& type, long long value);
std::string DescribeInvalidEnumValue(const std::type_info& type, unsigned long long value);

// The number type that writes a value of E as E's underlying type has it.
template <typename E>
using EnumNumber = std::conditional_t<std::is_signed_v<std::underlying_type_t<E>>, long long, unsigned long long>;

// What an InvalidEnumException of any enumeration says, read back for whoever
// reports it in other words: the qualified name of the enumeration
// ("API::LinkStatus") and the number in decimal ("7", "-1").
struct InvalidEnumValue {
    std::string enumeration;
    std::string number;
};

// The name and number `error` carries when it is an InvalidEnumException;
// nothing for any other error.
std::optional<InvalidEnumValue> ReadInvalidEnumValue(const RemoteException& error);

// What is wrong with `value` in a user's words when E is a wire enumeration
// that lists its values (rpc/WireEnum.h): "time-stamp format 7, none of 0, 1,
// 2"; empty for any other enumeration and for a value E lists.
template <typename E>
std::string WireValueProblem(E value)
{
    if constexpr (Korbalux::RPC::ClosedWireEnum<E>) {
        return Korbalux::RPC::UnknownWireValueProblem<E>(value).value_or(std::string());
    } else {
        return std::string();
    }
}

// What every InvalidEnumException holds, whatever its enumeration, for the
// handlers that report it in a script's words.
class InvalidEnumExceptionBase : public RemoteException {
public:
    // WireValueProblem of the value: empty unless the value belongs to
    // a wire enumeration that lists its values.
    const std::string& WireProblem() const noexcept { return wireProblem_; }

protected:
    InvalidEnumExceptionBase(const std::string& info, std::string wireProblem)
        : RemoteException(LocalServerName, Detail::InvalidEnumCode, info), wireProblem_(std::move(wireProblem))
    {
    }

private:
    std::string wireProblem_;
};

} // namespace Detail

// An enumeration value that has no entry in a conversion table, raised by the
// conversions of API and server enumerations alike. It is deliberately not an
// API::Exception: it has no public name and no table message, and a handler for
// API::Exception does not catch it (one for Detail::InvalidEnumExceptionBase,
// RemoteException or std::runtime_error does).
//
// Fields: server LocalServerName, code "InvalidEnumException", info the qualified
// name of E, ": " and the number as E's underlying type has it (so -1 stays
// negative for a signed enumeration, an unsigned one is never negative and a
// one-byte one shows digits, not a character). what() is server, TAB, code, TAB,
// info. Any value is accepted; nothing throws except std::bad_alloc.
template <typename E>
class InvalidEnumException : public Detail::InvalidEnumExceptionBase {
    static_assert(std::is_enum_v<E>, "InvalidEnumException is raised for enumeration values");

public:
    explicit InvalidEnumException(E value)
        : InvalidEnumExceptionBase(
              Detail::DescribeInvalidEnumValue(typeid(E), static_cast<Detail::EnumNumber<E>>(value)),
              Detail::WireValueProblem(value))
    {
    }
};

} // namespace API
