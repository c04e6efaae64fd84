/*
 * Turns a port or duration below 1 into a refusal text and a good one into the type the commands
 * carry. BelowOne only builds the text; the Checked functions throw it, and AnsweredAtLeastOne
 * passes it to the reply check.
 */
#include "api/hubstead/DeviceSettingChecks.h"

#include "api/core/PrivateExceptions.h"

namespace API::Detail {

std::optional<std::string> BelowOne(std::string_view what, long long value, std::string_view unit)
{
    if (value >= 1) {
        return std::nullopt;
    }
    // A duration of 0 with " ns" gives "duration 0 ns, below 1 ns"; without a unit, a port of -1
    // ends in "-1, below 1".
    return std::string(what) + " " + std::to_string(value) + std::string(unit) + ", below 1" + std::string(unit);
}

Korbalux::Communication::DevicePort CheckedDevicePort(int port, std::string_view what)
{
    if (const std::optional<std::string> problem = BelowOne(what, port)) {
        throw PrivateExceptions::InvalidConfig(*problem);
    }
    return Korbalux::Communication::DevicePort(port);
}

Korbalux::Communication::DeviceDuration CheckedDeviceDuration(long long durationNs, std::string_view what)
{
    if (const std::optional<std::string> problem = BelowOne(what, durationNs, " ns")) {
        throw PrivateExceptions::InvalidConfig(*problem);
    }
    return Korbalux::Communication::DeviceDuration(durationNs);
}

} // namespace API::Detail
