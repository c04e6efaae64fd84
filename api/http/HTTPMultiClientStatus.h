#pragma once

// The state of a multi-session HTTP client's flow, as
// HTTPMultiClient::StatusGet reports it.

#include <ostream>
#include <string>

namespace API {

enum class HTTPMultiClientStatus : int {
    Configuration = 0,
    Scheduled = 1,
    Running = 2,
    Finished = 3,
    Stopped = 4,
};

// "Configuration", "Scheduled", "Running", "Finished", "Stopped";
// InvalidEnumException<HTTPMultiClientStatus> for any other value.
std::string ConvertHTTPMultiClientStatusToString(HTTPMultiClientStatus status);
// Writes the status's name and nothing else; throws as the conversion does.
std::ostream& operator<<(std::ostream& out, HTTPMultiClientStatus status);

} // namespace API
