/*
 * Turns an enumeration value into "name: number" text and splits such text again, so both
 * directions must keep the same separator.
 */
#include "api/core/InvalidEnumException.h"

#include "common/Demangle.h"

namespace API::Detail {
namespace {

// Keeps the caller's signedness up to std::to_string, so -1 prints as "-1".
template <typename Number>
std::string Describe(const std::type_info& type, Number value)
{
    return Demangle(type.name()) + ": " + std::to_string(value);
}

} // namespace

std::string DescribeInvalidEnumValue(const std::type_info& type, long long value) { return Describe(type, value); }

std::string DescribeInvalidEnumValue(const std::type_info& type, unsigned long long value)
{
    return Describe(type, value);
}

std::optional<InvalidEnumValue> ReadInvalidEnumValue(const RemoteException& error)
{
    if (error.GetCode() != InvalidEnumCode) {
        return std::nullopt;
    }
    // A qualified name holds "::" but never ": ", so the last ": " ends it.
    const std::string& info = error.GetAdditionalInfo();
    const std::size_t split = info.rfind(": ");
    if (split == std::string::npos) {
        return std::nullopt;
    }
    // For "API::LinkStatus: 7" split is 15, and the number starts at 17, past the two separator
    // characters.
    return InvalidEnumValue{info.substr(0, split), info.substr(split + 2)};
}

} // namespace API::Detail
