/*
 * Converts the kind of limit a request runs to into its text and back, both through one table.
 */
#include "api/http/HTTPRequestType.h"

#include "api/core/EnumNames.h"
#include "api/http/HTTPEnumText.h"

namespace API {

namespace {

// Each row carries its own value, so Duration (1) can stand before Size (0).
constexpr Detail::EnumName<HTTPRequestType> kTypeNames[] = {
    {HTTPRequestType::Duration, "Duration"},
    {HTTPRequestType::Size, "Size"},
};

} // namespace

std::string ConvertHTTPRequestTypeToString(HTTPRequestType type) { return Detail::EnumToName(kTypeNames, type); }

std::ostream& operator<<(std::ostream& out, HTTPRequestType type)
{
    return out << ConvertHTTPRequestTypeToString(type);
}

HTTPRequestType ParseHTTPRequestTypeFromString(std::string text)
{
    return Detail::ParseEnumText(kTypeNames, text, text);
}

} // namespace API
