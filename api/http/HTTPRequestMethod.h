#pragma once

// The HTTP method of a request. Its text is also its wire form: the clients
// send ConvertHTTPRequestMethodToString of the method and read the server's
// text back with ParseHTTPRequestMethodFromString, once
// Detail::UnknownHTTPRequestMethod found nothing wrong with it.

#include <optional>
#include <ostream>
#include <string>

namespace API {

enum class HTTPRequestMethod : int {
    Undefined = 0,
    Options = 1,
    Get = 2,
    Head = 3,
    Post = 4,
    Put = 5,
    Delete = 6,
    Trace = 7,
};

// "UNDEFINED", "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE";
// InvalidEnumException<HTTPRequestMethod> for any other value.
std::string ConvertHTTPRequestMethodToString(HTTPRequestMethod method);
// Writes the method's text and nothing else; a value outside the table throws
// as the conversion does, writing nothing.
std::ostream& operator<<(std::ostream& out, HTTPRequestMethod method);
// The method whose text equals `text` regardless of letter case (nothing
// trimmed); PrivateExceptions::ParseEnumException (a ConfigError) carrying the
// text as given otherwise.
HTTPRequestMethod ParseHTTPRequestMethodFromString(const std::string& text);

namespace Detail {

// What a malformed reply says of a method text a server sent (in place of the
// parser's ConfigError, which is for a script's text): "HTTP method "BREW",
// none of UNDEFINED, OPTIONS, GET, HEAD, POST, PUT, DELETE, TRACE"
// (Checks::NoneOf); nothing for a text the parser reads.
std::optional<std::string> UnknownHTTPRequestMethod(const std::string& text);

} // namespace Detail

} // namespace API
