#pragma once

// The source filter of a multicast membership that names its sources (IGMPv3,
// MLDv2): listen to every source but the listed ones (Exclude), or only to the
// listed ones (Include). One byte; the same numbers as the server's filter mode.

#include <cstdint>
#include <ostream>
#include <string>

#include "communication/commands/Multicast.h"

namespace API {

enum class MulticastSourceFilter : std::uint8_t { Exclude = 0, Include = 1 };

// "exclude" or "include"; InvalidEnumException<MulticastSourceFilter> for any
// other value.
std::string MulticastFilterToString(MulticastSourceFilter filter);
// "include" or "exclude" in any letter case, nothing else (no blanks);
// PrivateExceptions::ParseEnumException "Not a valid Multicast filter: <text>"
// (ConfigError to scripts) otherwise.
MulticastSourceFilter ParseMulticastFilter(const std::string& text);
// Writes MulticastFilterToString; throws what it throws.
std::ostream& operator<<(std::ostream& out, MulticastSourceFilter filter);

namespace Detail {

// The server's filter mode of `filter`; PrivateExceptions::ParseEnumException
// with the value in decimal for a value that is neither, before anything is sent.
Korbalux::Communication::Multicast::FilterMode FilterModeOf(MulticastSourceFilter filter);

} // namespace Detail

} // namespace API
