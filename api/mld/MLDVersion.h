#pragma once

// The MLD version of a listener session. One byte; counts from 1, with the
// numbers the server takes.

#include <cstdint>
#include <ostream>
#include <string>

namespace API {

enum class MLDVersion : std::uint8_t { MLDv1 = 1, MLDv2 = 2 };

// "1" or "2"; InvalidEnumException<MLDVersion> for any other value.
std::string MLDVersionToString(MLDVersion version);
// Exactly "1" or "2" (no blanks, no prefix);
// PrivateExceptions::ParseEnumException "Not a valid MLD version: <text>"
// (ConfigError to scripts) otherwise.
MLDVersion ParseMLDVersion(const std::string& text);
// Writes MLDVersionToString; throws what it throws.
std::ostream& operator<<(std::ostream& out, MLDVersion version);

} // namespace API
