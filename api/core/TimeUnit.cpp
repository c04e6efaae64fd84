/*
 * Ties each time unit to its text and its length in nanoseconds in one table that every conversion
 * reads. EntryOf searches it by unit and throws for a value not listed, while parsing searches it
 * by text. A new unit needs an entry here and a mention in the parse error, whose list of units is
 * written by hand.
 */
#include "api/core/TimeUnit.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

struct TimeUnitEntry {
    TimeUnit unit;
    std::string_view text;
    long long nanoseconds;
};

// Parsing tries the entries in this order.
constexpr std::array<TimeUnitEntry, 4> kTimeUnits{{
    {TimeUnit::Seconds, "s", 1000000000LL},
    {TimeUnit::Milliseconds, "ms", 1000000LL},
    {TimeUnit::Microseconds, "us", 1000LL},
    {TimeUnit::Nanoseconds, "ns", 1LL},
}};

// The reference points into the constant table, so it stays valid after the return.
const TimeUnitEntry& EntryOf(TimeUnit unit)
{
    const auto* entry =
        std::find_if(kTimeUnits.begin(), kTimeUnits.end(), [unit](const TimeUnitEntry& e) { return e.unit == unit; });
    if (entry == kTimeUnits.end()) {
        throw InvalidEnumException<TimeUnit>(unit);
    }
    return *entry;
}

} // namespace

std::string ConvertTimeUnitToString(TimeUnit unit) { return std::string(EntryOf(unit).text); }

TimeUnit ParseTimeUnitFromString(const std::string& text)
{
    for (const TimeUnitEntry& entry : kTimeUnits) {
        // Compares whole texts, so "s" coming first does not catch "ms", and an empty text matches
        // nothing.
        if (entry.text == text) {
            return entry.unit;
        }
    }
    throw PrivateExceptions::ParseEnumException("Failed to parse TimeUnit: " + text +
                                                ". Valid units are: s, ms, us and ns.");
}

long long ToNanoseconds(TimeUnit unit) { return EntryOf(unit).nanoseconds; }

std::ostream& operator<<(std::ostream& out, TimeUnit unit) { return out << ConvertTimeUnitToString(unit); }

} // namespace API
