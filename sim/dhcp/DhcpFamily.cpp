// The DHCP servers' part of the simulator: their configuration lines
// ("dhcpv4", "dhcpv6") and their network, made when a server starts.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/dhcp/DhcpFrames.h"
#include "sim/dhcp/DhcpNetwork.h"

namespace sim {

namespace {

// dhcpv4 off | dhcpv4 pool-start=A pool-size=N netmask=A router=A server=A dns=A
//     domain=TEXT next-server=A lease=SECONDS
// dhcpv6 off | dhcpv6 pool-start=A pool-size=N preferred=SECONDS valid=SECONDS
// (any of the settings, any order; "on" turns a server back on).
void DhcpServerLine(const std::vector<std::string>& words, DHCPSettings& dhcp)
{
    constexpr long long kSecondNs = 1000000000LL;
    const bool v4 = words[0] == "dhcpv4";
    DHCPSettings changed = dhcp;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "off" || words[i] == "on") {
            (v4 ? changed.v4.enabled : changed.v6.enabled) = words[i] == "on";
            continue;
        }
        const auto [name, value] = ConfigSetting(words[i]);
        const auto seconds = [&name = name, &value = value] { // clang 14 captures no structured binding
            const long long count = ConfigNumber(value, name);
            if (count < 1 || count > 1000000000LL) {
                throw std::invalid_argument(name + " out of range (1 to 1000000000 seconds): " + value);
            }
            return count * kSecondNs;
        };
        if (name == "pool-start") {
            (v4 ? changed.v4.poolStart : changed.v6.poolStart) = value;
        } else if (name == "pool-size") {
            (v4 ? changed.v4.poolSize : changed.v6.poolSize) = ConfigNumber(value, name);
        } else if (v4 && name == "netmask") {
            changed.v4.netmask = value;
        } else if (v4 && name == "router") {
            changed.v4.router = value;
        } else if (v4 && name == "server") {
            changed.v4.serverAddress = value;
        } else if (v4 && name == "dns") {
            changed.v4.dnsServer = value;
        } else if (v4 && name == "domain") {
            changed.v4.domainName = value;
        } else if (v4 && name == "next-server") {
            changed.v4.nextServer = value;
        } else if (v4 && name == "lease") {
            changed.v4.leaseNs = seconds();
        } else if (!v4 && name == "preferred") {
            changed.v6.preferredLifetimeNs = seconds();
        } else if (!v4 && name == "valid") {
            changed.v6.validLifetimeNs = seconds();
        } else {
            throw std::invalid_argument("unknown " + words[0] + " setting: " + words[i]);
        }
    }
    CheckDHCPSettings(changed);
    dhcp = changed;
}

void ApplyDhcpLine(const std::vector<std::string>& words, SimConfig& config)
{
    DhcpServerLine(words, config.settings<DHCPSettings>());
}

void StartDhcp(SimState& state, const SimConfig& config)
{
    const DHCPSettings& settings = config.settings<DHCPSettings>();
    CheckDHCPSettings(settings);
    state.families().emplace<DhcpNetwork>(settings).attachDestroyHooks(state.objects(), state.clock());
    // Renewals and retransmissions go on their own schedule.
    state.traffic().addScheduledSender([&state](long long untilNs) { return CatchUpDhcpClients(state, untilNs); },
                                       [&state](long long atNs) { return DhcpFramesDue(state, atNs); });
}

} // namespace

SimFamily DhcpFamily() { return {{"dhcpv4", "dhcpv6"}, ApplyDhcpLine, StartDhcp}; }

} // namespace sim
