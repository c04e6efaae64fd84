/*
 * Prints a result data type by its name from a table, or by its number.
 */
#include "api/core/ResultDataType.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

constexpr Detail::EnumName<ResultDataType> kResultDataTypeNames[] = {
    {ResultDataType::Cumulative, "Cumulative"},
    {ResultDataType::Interval, "Interval"},
};

} // namespace

std::ostream& operator<<(std::ostream& out, ResultDataType type)
{
    // A value the table lacks gives null: 7 prints as "ResultDataType(7)".
    if (const char* name = Detail::FindEnumName(kResultDataTypeNames, type)) {
        return out << name;
    }
    return out << "ResultDataType(" << static_cast<int>(type) << ")";
}

} // namespace API
