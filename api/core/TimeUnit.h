#pragma once

#include <ostream>
#include <string>

namespace API {

/// The units a script may name for a time value.
enum class TimeUnit : int {
    Seconds = 0,
    Milliseconds = 1,
    Microseconds = 2,
    Nanoseconds = 3,
};

/// "s", "ms", "us" or "ns". Throws API::InvalidEnumException<TimeUnit> for
/// any other value.
std::string ConvertTimeUnitToString(TimeUnit unit);

/// The unit whose text equals `text` exactly (case-sensitive). Throws
/// API::PrivateExceptions::ParseEnumException otherwise.
TimeUnit ParseTimeUnitFromString(const std::string& text);

/// Nanoseconds in one `unit`. Throws API::InvalidEnumException<TimeUnit> for
/// any value outside the four.
long long ToNanoseconds(TimeUnit unit);

/// Writes `ConvertTimeUnitToString(unit)`, with its failure.
std::ostream& operator<<(std::ostream& out, TimeUnit unit);

} // namespace API
