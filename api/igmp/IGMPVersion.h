#pragma once

// The IGMP version of a membership. One byte; counts from 1, with the numbers
// the server takes.

#include <cstdint>
#include <ostream>
#include <string>

namespace API {

enum class IGMPVersion : std::uint8_t { IGMPv1 = 1, IGMPv2 = 2, IGMPv3 = 3 };

// "1", "2" or "3"; InvalidEnumException<IGMPVersion> for any other value.
std::string IGMPVersionToString(IGMPVersion version);
// Exactly "1", "2" or "3" (no blanks, no prefix);
// PrivateExceptions::ParseEnumException "Not a valid IGMP version: <text>"
// (ConfigError to scripts) otherwise.
IGMPVersion ParseIGMPVersion(const std::string& text);
// Writes IGMPVersionToString; throws what it throws.
std::ostream& operator<<(std::ostream& out, IGMPVersion version);

} // namespace API
