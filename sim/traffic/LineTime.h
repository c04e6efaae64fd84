#pragma once

// A line's times are kept in ns times the line's speed (bits per second), so
// that a frame's time on the line is exact: a moment of the clock (some 1.7e18
// ns) times a speed is a 128-bit figure. Turning one back into nanoseconds is
// the line's one division per frame; the quotient fits 64 bits, so it takes
// one 128-by-64-bit division instruction where the machine has one, rather
// than the library's general 128-bit division, at several times its cost.

#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

// `scaled` / `speedBps` rounded up: the first nanosecond at or after a line
// time. `speedBps` is 1 or more; the result is clamped to a long long.
inline long long CeilLineNs(Wide scaled, long long speedBps)
{
    const Wide numerator = scaled + (speedBps - 1);
#if defined(__x86_64__)
    if (numerator >= 0) {
        const auto wide = static_cast<unsigned __int128>(numerator);
        const auto high = static_cast<std::uint64_t>(wide >> 64);
        const auto low = static_cast<std::uint64_t>(wide);
        const auto divisor = static_cast<std::uint64_t>(speedBps);
        if (high < divisor) {
            std::uint64_t quotient = 0;
            std::uint64_t remainder = 0;
            asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
            return Clamp(static_cast<Wide>(quotient));
        }
    }
#endif
    return Clamp(numerator / speedBps);
}

} // namespace sim::traffic
