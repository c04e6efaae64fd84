/*
 * Converts a signed nanosecond count to larger units by decimal factors and picks a unit for the
 * text form. The scale table is read from seconds downwards, so its order decides the result.
 */
#include "common/Duration.h"

#include <array>
#include <string_view>

#include "common/Utils.h"

namespace API {

namespace {

struct TimeScale {
    double nanoseconds;
    std::string_view name;
};

// Largest first; anything below a microsecond, negative spans included, stays in ns.
constexpr std::array<TimeScale, 3> kTimeScales{{
    {1e9, "s"},
    {1e6, "ms"},
    {1e3, "us"},
}};

} // namespace

double Duration::MicrosecondsGet() const { return static_cast<double>(mNanoseconds) / 1e3; }
double Duration::MillisecondsGet() const { return static_cast<double>(mNanoseconds) / 1e6; }
double Duration::SecondsGet() const { return static_cast<double>(mNanoseconds) / 1e9; }

std::string Duration::toString() const
{
    const double ns = static_cast<double>(mNanoseconds);
    for (const TimeScale& scale : kTimeScales) {
        // 1500000 fails the 1e9 test and passes 1e6, giving "1.50ms".
        if (ns >= scale.nanoseconds) {
            return FormatTwoDecimals(ns / scale.nanoseconds) + std::string(scale.name);
        }
    }
    // Reached by zero, by spans under 1000 ns and by negative ones: -2000000 prints as
    // "-2000000.00ns".
    return FormatTwoDecimals(ns) + "ns";
}

std::ostream& operator<<(std::ostream& out, const Duration& duration) { return out << duration.toString(); }

} // namespace API
