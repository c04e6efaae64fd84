#pragma once

#include <ostream>
#include <string>

namespace API {

/// A span of time in nanoseconds, the time unit of the whole API.
///
/// A plain value: copyable, compared by its count. Signed, because results
/// build durations from differences of server time stamps.
class Duration {
public:
    explicit Duration(long long nanoseconds) : mNanoseconds(nanoseconds) {}

    long long NanosecondsGet() const { return mNanoseconds; }
    double MicrosecondsGet() const;
    double MillisecondsGet() const;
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
