#pragma once

#include <ostream>

namespace API {

// Whether a result sample counts from the start of the run or covers one
// interval only.
enum class ResultDataType : int {
    Cumulative = 0,
    Interval = 1,
};

// "Cumulative" or "Interval"; any other value as "ResultDataType(<n>)", so a
// description never fails on a value a newer server might send.
std::ostream& operator<<(std::ostream& out, ResultDataType type);

} // namespace API
