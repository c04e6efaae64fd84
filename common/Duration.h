#pragma once

#include <ostream>
#include <string>

namespace API {

// A span of time in nanoseconds, the time unit of the whole API, as results
// report it: a script reads it in the unit it wants (NanosecondsGet,
// MicrosecondsGet, MillisecondsGet, SecondsGet).
//
// A plain value: copyable, compared by its count. Signed, because results
// build durations from differences of server time stamps.
class Duration {
public:
    /// A span of `nanoseconds` nanoseconds.
    explicit Duration(long long nanoseconds) : mNanoseconds(nanoseconds) {}

    /// The span in nanoseconds, as given.
    long long NanosecondsGet() const { return mNanoseconds; }
    /// The span in microseconds (thousands of nanoseconds).
    double MicrosecondsGet() const;
    /// The span in milliseconds (millions of nanoseconds).
    double MillisecondsGet() const;
    /// The span in seconds.
    double SecondsGet() const;

    /// The span with a decimal unit chosen by magnitude, two decimals and no
    /// blank before the unit ("1.50ms"); negative spans are shown in "ns".
    std::string toString() const;

    bool operator<(const Duration& other) const { return mNanoseconds < other.mNanoseconds; }
    bool operator==(const Duration& other) const { return mNanoseconds == other.mNanoseconds; }

private:
    long long mNanoseconds;
};

std::ostream& operator<<(std::ostream& out, const Duration& duration);

} // namespace API
