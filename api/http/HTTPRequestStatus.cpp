#include "api/http/HTTPRequestStatus.h"

#include "api/core/EnumNames.h"
#include "api/http/HTTPEnumText.h"

namespace API {

namespace {

constexpr Detail::EnumName<HTTPRequestStatus> kStatusNames[] = {
    {HTTPRequestStatus::Configuration, "Configuration"},
    {HTTPRequestStatus::Scheduled, "Scheduled"},
    {HTTPRequestStatus::Connecting, "Connecting"},
    {HTTPRequestStatus::Running, "Running"},
    {HTTPRequestStatus::Finished, "Finished"},
    {HTTPRequestStatus::Stopped, "Stopped"},
    {HTTPRequestStatus::Error, "Error"},
};

} // namespace

std::string ConvertHTTPRequestStatusToString(HTTPRequestStatus status)
{
    return Detail::EnumToName(kStatusNames, status);
}

std::ostream& operator<<(std::ostream& out, HTTPRequestStatus status)
{
    return out << ConvertHTTPRequestStatusToString(status);
}

HTTPRequestStatus ParseHTTPRequestStatusFromString(const std::string& text)
{
    return Detail::ParseEnumText(kStatusNames, text, "HTTPRequestStatus: " + text);
}

} // namespace API
