/*
 * Turns a client flow's status into its name through a single table; the stream operator goes
 * through the string conversion, so printed and converted names agree.
 */
#include "api/http/HTTPMultiClientStatus.h"

#include "api/core/EnumNames.h"

namespace API {

namespace {

// A status added to the enum needs a row here too, or converting it throws.
constexpr Detail::EnumName<HTTPMultiClientStatus> kMultiClientStatusNames[] = {
    {HTTPMultiClientStatus::Configuration, "Configuration"},
    {HTTPMultiClientStatus::Scheduled, "Scheduled"},
    {HTTPMultiClientStatus::Running, "Running"},
    {HTTPMultiClientStatus::Finished, "Finished"},
    {HTTPMultiClientStatus::Stopped, "Stopped"},
};

} // namespace

std::string ConvertHTTPMultiClientStatusToString(HTTPMultiClientStatus status)
{
    return Detail::EnumToName(kMultiClientStatusNames, status);
}

std::ostream& operator<<(std::ostream& out, HTTPMultiClientStatus status)
{
    return out << ConvertHTTPMultiClientStatusToString(status);
}

} // namespace API
