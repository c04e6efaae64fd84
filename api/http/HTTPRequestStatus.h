#pragma once

// The state of a single-request HTTP client's request, as
// HTTPClient::RequestStatusGet reports it.

#include <cstdint>
#include <ostream>
#include <string>

namespace API {

enum class HTTPRequestStatus : int {
    Configuration = 0,
    Scheduled = 1,
    Connecting = 2,
    Running = 3,
    Finished = 4,
    Stopped = 5,
    Error = 6,
};

// "Configuration", "Scheduled", "Connecting", "Running", "Finished",
// "Stopped", "Error"; InvalidEnumException<HTTPRequestStatus> for any other value.
std::string ConvertHTTPRequestStatusToString(HTTPRequestStatus status);
// Writes the status's text and nothing else; a value outside the table throws
// as the conversion does, writing nothing.
std::ostream& operator<<(std::ostream& out, HTTPRequestStatus status);
// The status whose text equals `text` regardless of letter case (nothing
// trimmed); PrivateExceptions::ParseEnumException (a ConfigError) carrying
// "HTTPRequestStatus: " and the text as given otherwise.
HTTPRequestStatus ParseHTTPRequestStatusFromString(const std::string& text);

namespace Detail {
// The status the server's code names, as every client and session reads it;
// InvalidEnumException<Korbalux::Communication::HTTP::RequestStatus> for a
// code no status has.
HTTPRequestStatus HTTPRequestStatusFromWire(std::int32_t wire);
} // namespace Detail

} // namespace API
