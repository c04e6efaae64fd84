/*
 * Turns option texts into settings, builds the default set of interfaces and checks a link's
 * figures. Texts match exactly, case included, and an unknown one throws with the text in the
 * message.
 */
#include "sim/SimConfig.h"

#include <stdexcept>
#include <string>

#include "sim/Refusal.h"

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
    throw std::invalid_argument("unknown clock: " + text);
}

std::vector<PhysicalInterfaceConfig> DefaultInterfaces()
{
    // Fields not set here keep the struct's defaults, so the trunk runs at 1 Gbit/s.
    PhysicalInterfaceConfig trunk;
    trunk.type = "trunk";
    trunk.mac = "00:00:5E:00:53:01";
    trunk.product = "Virtual Trunk";
    trunk.trafficInterfaces = 2;
    trunk.switchId = 1;

    PhysicalInterfaceConfig nontrunk;
    nontrunk.type = "nontrunk";
    nontrunk.speedBps = 10000000000LL;

    // Both copies share the type and the 10 Gbit/s speed; only the MAC differs.
    PhysicalInterfaceConfig first = nontrunk;
    first.mac = "00:00:5E:00:53:02";
    PhysicalInterfaceConfig second = nontrunk;
    second.mac = "00:00:5E:00:53:03";
    return {trunk, first, second};
}

LinkImpairment CheckedLink(const LinkImpairment& link)
{
    // Checked in this order, so with several settings out of range the first one listed is the one
    // reported.
    RequireWithin("link latency", link.latencyNs, 0LL, kMaxLinkDelayNs);
    RequireWithin("link jitter", link.jitterNs, 0LL, kMaxLinkDelayNs);
    RequireWithin("link loss", link.lossPpm, 0, kPartsPerMillion);
    RequireWithin("link reordering", link.reorderPpm, 0, kPartsPerMillion);
    return link;
}

} // namespace sim
