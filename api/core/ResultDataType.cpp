#include "api/core/ResultDataType.h"

#include <utility>

namespace API {

namespace {

constexpr std::pair<ResultDataType, const char*> kResultDataTypeNames[] = {
    {ResultDataType::Cumulative, "Cumulative"},
    {ResultDataType::Interval, "Interval"},
};

} // namespace

std::ostream& operator<<(std::ostream& out, ResultDataType type) {
    for (const auto& [value, name] : kResultDataTypeNames) {
        if (value == type) {
            return out << name;
        }
    }
    return out << "ResultDataType(" << static_cast<int>(type) << ")";
}

} // namespace API
