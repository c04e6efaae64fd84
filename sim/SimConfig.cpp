#include "sim/SimConfig.h"

#include <stdexcept>
#include <string>

namespace sim {

Profile ParseProfile(const std::string& text)
{
    if (text == "modern") {
        return Profile::Modern;
    }
    if (text == "legacy") {
        return Profile::Legacy;
    }
    throw std::invalid_argument("Unknown profile: " + text);
}

const char* ToString(Profile profile) { return profile == Profile::Legacy ? "legacy" : "modern"; }

ClockMode ParseClockMode(const std::string& text)
{
    if (text == "real") {
        return ClockMode::Real;
    }
    if (text == "manual") {
        return ClockMode::Manual;
    }
    throw std::invalid_argument("Unknown clock: " + text);
}

std::vector<PhysicalInterfaceConfig> DefaultInterfaces()
{
    PhysicalInterfaceConfig trunk;
    trunk.type = "trunk";
    trunk.mac = "00:00:5E:00:53:01";
    trunk.product = "Virtual Trunk";
    trunk.trafficInterfaces = 2;
    trunk.switchId = 1;

    PhysicalInterfaceConfig nontrunk;
    nontrunk.type = "nontrunk";
    nontrunk.speedBps = 10000000000LL;

    PhysicalInterfaceConfig first = nontrunk;
    first.mac = "00:00:5E:00:53:02";
    PhysicalInterfaceConfig second = nontrunk;
    second.mac = "00:00:5E:00:53:03";
    return {trunk, first, second};
}

LinkImpairment CheckedLink(const LinkImpairment& link)
{
    if (link.latencyNs < 0) {
        throw std::invalid_argument("Negative link latency: " + std::to_string(link.latencyNs));
    }
    if (link.jitterNs < 0) {
        throw std::invalid_argument("Negative link jitter: " + std::to_string(link.jitterNs));
    }
    if (link.lossPpm < 0 || link.lossPpm > kPartsPerMillion) {
        throw std::invalid_argument("Link loss out of range (ppm): " + std::to_string(link.lossPpm));
    }
    if (link.reorderPpm < 0 || link.reorderPpm > kPartsPerMillion) {
        throw std::invalid_argument("Link reordering out of range (ppm): " + std::to_string(link.reorderPpm));
    }
    return link;
}

} // namespace sim
