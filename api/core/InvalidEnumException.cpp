#include "api/core/InvalidEnumException.h"

#include "common/Demangle.h"

namespace API::Detail {
namespace {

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

} // namespace API::Detail
