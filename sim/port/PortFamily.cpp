// The ports' part of the simulator beside their commands: the IPv6 router's
// configuration line ("ipv6-router-prefix").

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimState.h"
#include "sim/SimFamilies.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/IPv6Settings.h"

namespace sim {

namespace {

// "none": no router, so autoconfiguration adds no address.
void ApplyRouterPrefixLine(const std::vector<std::string>& words, SimConfig& config)
{
    ExpectConfigValues(words, 1);
    const std::string prefix = words[1] == "none" ? std::string() : words[1];
    ParseIPv6RouterPrefix(prefix);
    config.settings<IPv6Settings>().routerPrefix = prefix;
}

} // namespace

// The earliest moment a port's history may still ask its receive counters
// for (sim/port/PortResultCommands.cpp).
long long PortReceiveReach(SimState& state, const Korbalux::RPC::RemoteId& port);

namespace {

// The traffic engine keeps the ports' receive counts as far back as their
// histories may still ask.
void StartPorts(SimState& state, const SimConfig&)
{
    state.traffic().setReceiveReach(
        [&state](const Korbalux::RPC::RemoteId& port) { return PortReceiveReach(state, port); });
}

} // namespace

SimFamily PortFamily() { return {{"ipv6-router-prefix"}, ApplyRouterPrefixLine, StartPorts}; }

} // namespace sim
