/*
 * Translates a request's status between its enum, its text and the code the server sends, with one
 * table for the names and one for the wire values. A value that has no row ends in an exception,
 * whichever way it is converted.
 */
#include "api/http/HTTPRequestStatus.h"

#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
#include "api/http/HTTPEnumText.h"
#include "communication/commands/HTTPCommands.h"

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

namespace Wire = Korbalux::Communication::HTTP;

// Pairs the two enums name by name, so neither relies on the other's numbers. A new status needs a
// row here as well as in kStatusNames.
constexpr Detail::EnumWire<HTTPRequestStatus, Wire::RequestStatus> kStatusWire[] = {
    {HTTPRequestStatus::Configuration, Wire::RequestStatus::Configuration},
    {HTTPRequestStatus::Scheduled, Wire::RequestStatus::Scheduled},
    {HTTPRequestStatus::Connecting, Wire::RequestStatus::Connecting},
    {HTTPRequestStatus::Running, Wire::RequestStatus::Running},
    {HTTPRequestStatus::Finished, Wire::RequestStatus::Finished},
    {HTTPRequestStatus::Stopped, Wire::RequestStatus::Stopped},
    {HTTPRequestStatus::Error, Wire::RequestStatus::Error},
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

HTTPRequestStatus Detail::HTTPRequestStatusFromWire(std::int32_t wire)
{
    // The cast checks nothing: a code that no status has passes through it and is caught by the
    // table lookup, which throws.
    return FromWire(kStatusWire, static_cast<Wire::RequestStatus>(wire));
}

} // namespace API
