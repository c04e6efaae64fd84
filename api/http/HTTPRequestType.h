#pragma once

// Which limit a single-request HTTP client's request runs to: a number of
// bytes or a duration.

#include <ostream>
#include <string>

namespace API {

enum class HTTPRequestType : int {
    Size = 0,
    Duration = 1,
};

// "Size", "Duration"; InvalidEnumException<HTTPRequestType> for any other value.
std::string ConvertHTTPRequestTypeToString(HTTPRequestType type);
// Writes the type's text and nothing else; a value outside the table throws as
// the conversion does, writing nothing.
std::ostream& operator<<(std::ostream& out, HTTPRequestType type);
// The type whose text equals `text` regardless of letter case (nothing
// trimmed); PrivateExceptions::ParseEnumException (a ConfigError) carrying the
// text as given otherwise.
HTTPRequestType ParseHTTPRequestTypeFromString(std::string text);

} // namespace API
