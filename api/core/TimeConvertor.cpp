/*
 * Parses a time text into an unsigned 64-bit count of nanoseconds and converts between
 * milliseconds and nanoseconds, refusing a result that would be inexact or out of range. The
 * constructor tries digits with a unit first, then digits alone, and throws when neither pattern
 * matches. ToMillisecondsInt goes through ToMillisecondsLong, so a fraction of a millisecond is
 * reported before a value that is too large. The static conversions use no instance.
 */
#include "api/core/TimeConvertor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include <boost/lexical_cast.hpp>

#include "api/core/PrivateExceptions.h"
#include "common/RegexHelper.h"

namespace API {

namespace {

// The patterns rely on REG_EXTENDED: in basic POSIX syntax plain parentheses and + are ordinary
// characters.
constexpr int kPatternFlags = REG_EXTENDED | REG_ICASE;
// More room than the pattern needs: only the whole match, the digits and the unit fill slots.
constexpr unsigned kTimeMatchSlots = 16;

constexpr long long kNanosecondsPerMillisecond = 1000000;
// The largest millisecond counts whose nanosecond product fits a signed 64-bit integer.
constexpr long long kMaxMilliseconds = std::numeric_limits<long long>::max() / kNanosecondsPerMillisecond;
// Division truncates toward zero, so the bounds are 9223372036854 and -9223372036854, and both
// products stay in range.
constexpr long long kMinMilliseconds = std::numeric_limits<long long>::min() / kNanosecondsPerMillisecond;

struct TimeFactor {
    std::string_view unit;
    unsigned long long nanoseconds;
};

// Exact, case-sensitive: the pattern admits upper-case units, this table does not.
constexpr std::array<TimeFactor, 8> kTimeFactors{{
    {"ns", 1ULL},
    {"us", 1000ULL},
    {"ms", 1000000ULL},
    {"s", 1000000000ULL},
    {"m", 60000000000ULL},
    {"h", 3600000000000ULL},
    {"d", 86400000000000ULL},
    {"y", 31536000000000000ULL},
}};

const RegexHelper& TimeRegex()
{
    // Compiled on the first call and kept; a thread arriving meanwhile waits for the
    // initialization to finish.
    static const RegexHelper expression("^([0-9]+)(ns|ms|us|s|m|h|d|y)$", kPatternFlags);
    return expression;
}

const RegexHelper& TimeOnlyRegex()
{
    static const RegexHelper expression("^([0-9]+)$", kPatternFlags);
    return expression;
}

} // namespace

TimeConvertor::TimeConvertor(const std::string& text)
{
    const std::vector<std::string> parts = TimeRegex().getMatches(text, kTimeMatchSlots);
    // "1500ms" gives three parts, "1500ms", "1500" and "ms", and ends as 1500 x 1000000 =
    // 1500000000.
    if (parts.size() == 3) {
        const auto* factor = std::find_if(kTimeFactors.begin(), kTimeFactors.end(),
                                          [&](const TimeFactor& f) { return f.unit == parts[2]; });
        // "15MS" gets this far, since the pattern ignores case, and is refused here.
        if (factor == kTimeFactors.end()) {
            throw PrivateExceptions::InvalidArgumentException(text);
        }
        const auto count = boost::lexical_cast<unsigned long long>(parts[1]);
        // "600y" and beyond would wrap round to a short, plausible-looking time.
        if (count > std::numeric_limits<unsigned long long>::max() / factor->nanoseconds) {
            // For "y" the quotient is 584, so "584y" passes and "585y" is refused. Dividing the
            // limit avoids doing the multiplication that might wrap.
            throw PrivateExceptions::InvalidArgumentException(text);
        }
        mNanoseconds = count * factor->nanoseconds;
        return;
    }
    if (TimeOnlyRegex().matches(text)) {
        // The whole text is digits here, so the conversion can fail only on a number beyond 64
        // bits.
        mNanoseconds = boost::lexical_cast<unsigned long long>(text);
        return;
    }
    throw PrivateExceptions::InvalidArgumentException(text);
}

long long TimeConvertor::MillisecondsIntToNanoseconds(int milliseconds)
{
    // Computed in 64 bits: the largest int, 2147483647, gives 2147483647000000.
    return static_cast<long long>(milliseconds) * kNanosecondsPerMillisecond;
}

long long TimeConvertor::MillisecondsLongToNanoseconds(long long milliseconds)
{
    // Tested before multiplying, because signed overflow is undefined and could not be detected
    // afterwards.
    if (milliseconds > kMaxMilliseconds || milliseconds < kMinMilliseconds) {
        throw PrivateExceptions::InvalidArgumentException(std::to_string(milliseconds));
    }
    return milliseconds * kNanosecondsPerMillisecond;
}

long long TimeConvertor::ToMillisecondsLong() const
{
    if (mNanoseconds % kNanosecondsPerMillisecond != 0) {
        throw PrivateExceptions::InvalidConfig(mNanoseconds);
    }
    // The quotient is at most 18446744073709, so the cast to a signed type keeps its value.
    return static_cast<long long>(mNanoseconds / kNanosecondsPerMillisecond);
}

unsigned int TimeConvertor::ToMillisecondsInt() const
{
    const long long milliseconds = ToMillisecondsLong();
    // 4294967295 is the last count to pass: "49d" is 4233600000 and fits, "50d" is 4320000000 and
    // throws.
    if (milliseconds > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        throw PrivateExceptions::OutOfRange(static_cast<unsigned long long>(milliseconds));
    }
    return static_cast<unsigned int>(milliseconds);
}

} // namespace API
