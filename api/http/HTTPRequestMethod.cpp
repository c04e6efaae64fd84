/*
 * Converts HTTP methods to and from their text through one table, so that writing, parsing and
 * checking a server's text agree on the same names.
 */
#include "api/http/HTTPRequestMethod.h"

#include "api/core/EnumNames.h"
#include "api/core/ValueChecks.h"
#include "api/http/HTTPEnumText.h"

namespace API {

namespace {

constexpr Detail::EnumName<HTTPRequestMethod> kMethodNames[] = {
    {HTTPRequestMethod::Undefined, "UNDEFINED"},
    {HTTPRequestMethod::Options, "OPTIONS"},
    {HTTPRequestMethod::Get, "GET"},
    {HTTPRequestMethod::Head, "HEAD"},
    {HTTPRequestMethod::Post, "POST"},
    {HTTPRequestMethod::Put, "PUT"},
    {HTTPRequestMethod::Delete, "DELETE"},
    {HTTPRequestMethod::Trace, "TRACE"},
};

} // namespace

std::string ConvertHTTPRequestMethodToString(HTTPRequestMethod method)
{
    return Detail::EnumToName(kMethodNames, method);
}

std::ostream& operator<<(std::ostream& out, HTTPRequestMethod method)
{
    return out << ConvertHTTPRequestMethodToString(method);
}

HTTPRequestMethod ParseHTTPRequestMethodFromString(const std::string& text)
{
    // The second argument is the text the exception carries when no row matches.
    return Detail::ParseEnumText(kMethodNames, text, text);
}

std::optional<std::string> Detail::UnknownHTTPRequestMethod(const std::string& text)
{
    // Hands the problem back instead of throwing, so the caller can word its own error; an empty
    // optional means the text is known.
    return Checks::NoneOf("HTTP method", text, kMethodNames);
}

} // namespace API
