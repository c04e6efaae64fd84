/*
 * Converts a multicast source filter to and from its text and to the server's filter mode. Both
 * switches are followed by a throw, so a number cast into the enumeration ends in an exception
 * instead of passing as one of the two filters. The same two constants serve writing and parsing,
 * so written text can be read back.
 */
#include "api/multicast/MulticastSourceFilter.h"

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "common/Utils.h"

namespace API {

namespace {

const std::string MulticastFilterExclude = "exclude";
const std::string MulticastFilterInclude = "include";

} // namespace

std::string MulticastFilterToString(MulticastSourceFilter filter)
{
    switch (filter) {
    case MulticastSourceFilter::Exclude:
        return MulticastFilterExclude;
    case MulticastSourceFilter::Include:
        return MulticastFilterInclude;
    }
    throw InvalidEnumException<MulticastSourceFilter>(filter);
}

MulticastSourceFilter ParseMulticastFilter(const std::string& text)
{
    // Only the comparison uses the lowered copy: "INCLUDE" gives Include, while "includes" is
    // refused and quoted in the message as typed.
    const std::string lower = StringToLower(text);
    if (lower == MulticastFilterInclude) {
        return MulticastSourceFilter::Include;
    }
    if (lower == MulticastFilterExclude) {
        return MulticastSourceFilter::Exclude;
    }
    throw PrivateExceptions::ParseEnumException("Not a valid Multicast filter: " + text);
}

std::ostream& operator<<(std::ostream& out, MulticastSourceFilter filter)
{
    return out << MulticastFilterToString(filter);
}

namespace Detail {

Korbalux::Communication::Multicast::FilterMode FilterModeOf(MulticastSourceFilter filter)
{
    using Mode = Korbalux::Communication::Multicast::FilterMode;
    switch (filter) {
    case MulticastSourceFilter::Exclude:
        return Mode::Exclude;
    case MulticastSourceFilter::Include:
        return Mode::Include;
    }
    // A filter value of 2 gives the message "2".
    throw PrivateExceptions::ParseEnumException(std::to_string(static_cast<int>(filter)));
}

} // namespace Detail

} // namespace API
