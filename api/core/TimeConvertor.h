#pragma once

#include <string>

namespace API {

/// Turns a human-written time ("1500ms", "2d", "42") into nanoseconds and
/// converts between milliseconds and nanoseconds with range checks.
///
/// A text is digits followed by one of ns, us, ms, s, m (minutes), h, d or
/// y (365 days), lower case; digits alone are nanoseconds. No blank, sign,
/// fraction or combination of units is accepted.
/// Immutable after construction; the shared patterns are only read, so
/// convertors may be built on several threads at once.
class TimeConvertor {
public:
    /// Throws API::PrivateExceptions::InvalidArgumentException carrying
    /// `text` for a malformed text or an unknown unit, and also when the
    /// number times its unit does not fit 64 bits. Digits beyond the 64-bit
    /// range make boost::bad_lexical_cast escape unchanged.
    explicit TimeConvertor(const std::string& text);

    /// The time the text gave, in nanoseconds.
    unsigned long long GetNanoseconds() const { return mNanoseconds; }

    /// `milliseconds` x 1000000; cannot overflow.
    static long long MillisecondsIntToNanoseconds(int milliseconds);
    /// `milliseconds` x 1000000. Throws
    /// API::PrivateExceptions::InvalidArgumentException with the count when
    /// the product leaves the signed 64-bit range.
    static long long MillisecondsLongToNanoseconds(long long milliseconds);

    /// Whole milliseconds. Throws API::PrivateExceptions::InvalidConfig with
    /// the nanosecond count when it is not a whole number of milliseconds.
    long long ToMillisecondsLong() const;
    /// As `ToMillisecondsLong`, and throws API::PrivateExceptions::OutOfRange
    /// with the millisecond count when it does not fit 32 bits (unsigned, so
    /// every count that passes is returned unchanged).
    unsigned int ToMillisecondsInt() const;

private:
    unsigned long long mNanoseconds = 0;
};

} // namespace API
