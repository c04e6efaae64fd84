#pragma once

// The one check of the ports and durations a Roamling's traffic objects take
// (a stream's UDP ports, an analyser's filter ports and duration, an HTTP
// client's TCP ports): at least 1, and no upper bound here (the server judges
// the rest). A script's value below 1 is refused before anything is sent, as
// ConfigError "Invalid config: <what> <value>, below 1" (" ns" after the
// numbers of a duration); a reply below 1 is no
// value a server keeps, and is refused as a malformed reply to its command
// (TechnicalError naming it).
//
// Threads: any; nothing is kept.

#include <optional>
#include <string>
#include <string_view>

#include "api/core/ValueChecks.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/Client.h"

namespace API::Detail {

// "<what> <value><unit>, below 1<unit>", or nothing for a value of at least 1.
std::optional<std::string> BelowOne(std::string_view what, long long value, std::string_view unit = "");

// The port as it travels; ConfigError (InvalidConfig) below 1.
Korbalux::Communication::DevicePort CheckedDevicePort(int port, std::string_view what);
// The duration (nanoseconds) as it travels; ConfigError (InvalidConfig) below 1.
Korbalux::Communication::DeviceDuration CheckedDeviceDuration(long long durationNs, std::string_view what);

// A value the server answered for Cmd, unchanged; the reply refused below 1.
template <typename Cmd, typename T>
T AnsweredAtLeastOne(const Korbalux::RPC::Client& client, T value, std::string_view what, std::string_view unit = "")
{
    Checks::RefuseIf<Cmd>(client, BelowOne(what, static_cast<long long>(value), unit));
    return value;
}

} // namespace API::Detail
