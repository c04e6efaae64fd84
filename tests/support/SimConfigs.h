#pragma once

// The server set-ups tests ask for, built on the default configuration.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimConfig.h"

namespace API::Testing {

inline sim::PhysicalInterfaceConfig Interface(std::string type, std::string mac, int trafficInterfaces = 1)
{
    sim::PhysicalInterfaceConfig config;
    config.type = std::move(type);
    config.mac = std::move(mac);
    config.trafficInterfaces = trafficInterfaces;
    return config;
}

inline sim::SimConfig ConfigWith(std::vector<sim::PhysicalInterfaceConfig> interfaces,
                                 sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.interfaces = std::move(interfaces);
    config.profile = profile;
    return config;
}

// One millisecond of the server's clock, which counts nanoseconds.
inline constexpr long long kMs = 1000000;

// Time moves only when the test advances it, so counts are exact.
inline sim::SimConfig ManualClockConfig(sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.profile = profile;
    return config;
}

// A one-interface server whose ports allow frames of at most `maxMdl` bytes.
inline sim::SimConfig WithMaximumMdl(std::uint32_t maxMdl)
{
    sim::PhysicalInterfaceConfig interface = Interface("nontrunk", "00:11:22:33:44:55");
    interface.maxMdl = maxMdl;
    return ConfigWith({interface});
}

// The default server without the commands named: the client learns its
// command list when it connects, so they are hidden from the start.
inline sim::SimConfig Without(std::vector<std::string> commands, sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.profile = profile;
    config.hiddenCommands.insert(commands.begin(), commands.end());
    return config;
}

} // namespace API::Testing
