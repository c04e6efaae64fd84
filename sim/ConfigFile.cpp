#include "sim/ConfigFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/IPv4Address.h"
#include "sim/port/IPv6Objects.h"

namespace sim {

namespace {

// Splits a line into blank-separated words; a double-quoted stretch belongs to
// its word without the quotes. Stops at "#" outside quotes.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '#') {
            break;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else {
            word += c;
        }
    }
    if (quoted) {
        throw std::invalid_argument("unterminated quote");
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

long long Number(const std::string& text, const std::string& what)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) {
        throw std::invalid_argument(what + " is not a number: " + text);
    }
    return value;
}

void ExpectValues(const std::vector<std::string>& words, std::size_t count)
{
    if (words.size() != count + 1) {
        throw std::invalid_argument(words[0] + " takes " + std::to_string(count) + " value" + (count == 1 ? "" : "s"));
    }
}

PhysicalInterfaceConfig Interface(const std::vector<std::string>& words)
{
    if (words.size() < 2) {
        throw std::invalid_argument("interface needs a type");
    }
    PhysicalInterfaceConfig setup;
    setup.type = words[1];
    const bool trunk = setup.type == "trunk";
    setup.switchId = trunk ? 1 : 0;
    if (trunk) {
        setup.product = "Virtual Trunk";
    }
    bool trafficInterfacesGiven = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& setting = words[i];
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            throw std::invalid_argument("interface setting without '=': " + setting);
        }
        const std::string key = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        if (key == "mac") {
            setup.mac = value;
        } else if (key == "link") {
            setup.linkStatus = value;
        } else if (key == "vendor") {
            setup.vendor = value;
        } else if (key == "product") {
            setup.product = value;
        } else if (key == "ports") {
            const long long count = Number(value, "ports");
            if (count < 0 || count > 4096) {
                throw std::invalid_argument("ports out of range (0 to 4096): " + value);
            }
            setup.trafficInterfaces = static_cast<int>(count);
            trafficInterfacesGiven = true;
        } else if (key == "speed") {
            setup.speedBps = Number(value, "speed");
        } else if (key == "switch") {
            setup.switchId = Number(value, "switch");
        } else if (key == "max-mdl") {
            const long long mdl = Number(value, "max-mdl");
            if (mdl < kMinimumMdl || mdl > 65535) {
                throw std::invalid_argument("max-mdl out of range (" + std::to_string(kMinimumMdl) +
                                            " to 65535): " + value);
            }
            setup.maxMdl = static_cast<std::uint32_t>(mdl);
        } else {
            throw std::invalid_argument("unknown interface setting: " + key);
        }
    }
    if (setup.mac.empty()) {
        throw std::invalid_argument("interface needs mac=");
    }
    if (trafficInterfacesGiven && !trunk && setup.trafficInterfaces != 1) {
        throw std::invalid_argument("only a trunk carries other than one traffic interface");
    }
    return setup;
}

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
        const std::size_t equals = words[i].find('=');
        const std::string name = words[i].substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : words[i].substr(equals + 1);
        const auto seconds = [&] {
            const long long count = Number(value, name);
            if (count < 1 || count > 1000000000LL) {
                throw std::invalid_argument(name + " out of range (1 to 1000000000 seconds): " + value);
            }
            return count * kSecondNs;
        };
        if (name == "pool-start") {
            (v4 ? changed.v4.poolStart : changed.v6.poolStart) = value;
        } else if (name == "pool-size") {
            (v4 ? changed.v4.poolSize : changed.v6.poolSize) = Number(value, name);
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

std::string IPv4Text(const std::string& text, const std::string& what)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw std::invalid_argument(what + " is not an IPv4 address: " + text);
    }
    return text;
}

// pppoe-ipv4 local=ADDRESS pool=ADDRESS size=N (any of them, any order)
void PPPoEIPv4(const std::vector<std::string>& words, PPPoESettings& pppoe)
{
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::size_t equals = words[i].find('=');
        const std::string name = words[i].substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : words[i].substr(equals + 1);
        if (name == "local") {
            pppoe.localIPv4 = IPv4Text(value, "local");
        } else if (name == "pool") {
            pppoe.poolFirst = IPv4Text(value, "pool");
        } else if (name == "size") {
            const long long size = Number(value, "size");
            if (size < 1 || size > 65536) {
                throw std::invalid_argument("size out of range (1 to 65536): " + value);
            }
            pppoe.poolSize = static_cast<int>(size);
        } else {
            throw std::invalid_argument("unknown pppoe-ipv4 setting: " + words[i]);
        }
    }
}

// The access concentrator's keys; false for a key of another family. The
// values of pppoe-user are never repeated in an error: one is a secret.
bool ApplyPPPoELine(const std::vector<std::string>& words, PPPoESettings& pppoe)
{
    const std::string& key = words[0];
    if (key == "pppoe-concentrator") {
        ExpectValues(words, 1);
        pppoe.concentratorName = words[1] == "none" ? std::string() : words[1];
    } else if (key == "pppoe-service") {
        ExpectValues(words, 1);
        pppoe.services.push_back(words[1]);
    } else if (key == "pppoe-auth") {
        ExpectValues(words, 1);
        pppoe.authentication = ParsePPPAuthentication(words[1]);
    } else if (key == "pppoe-user") {
        ExpectValues(words, 2);
        pppoe.users.push_back({words[1], words[2]});
    } else if (key == "pppoe-ipv4") {
        PPPoEIPv4(words, pppoe);
    } else {
        return false;
    }
    return true;
}

void ApplyLine(const std::vector<std::string>& words, SimConfig& config, bool& interfacesReplaced)
{
    const std::string& key = words[0];
    if (key == "profile") {
        ExpectValues(words, 1);
        config.profile = ParseProfile(words[1]);
    } else if (key == "clock") {
        ExpectValues(words, 1);
        config.clock = ParseClockMode(words[1]);
    } else if (key == "clock-start") {
        ExpectValues(words, 1);
        config.manualClockStartNs = Number(words[1], "clock-start");
    } else if (key == "service-type") {
        ExpectValues(words, 1);
        config.identity.serviceType = words[1];
    } else if (key == "series") {
        ExpectValues(words, 1);
        config.identity.series = words[1];
    } else if (key == "version") {
        ExpectValues(words, 1);
        config.identity.version = words[1];
    } else if (key == "machine-id") {
        ExpectValues(words, 1);
        config.identity.machineId = words[1];
    } else if (key == "service-id") {
        ExpectValues(words, 1);
        config.identity.serviceId = words[1];
    } else if (key == "string-ids") {
        config.stringIdKinds.insert(words.begin() + 1, words.end());
    } else if (key == "link") {
        // link latency=NS jitter=NS loss-ppm=N reorder-ppm=N (any of them, any order)
        LinkImpairment link = config.traffic.link;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::size_t equals = words[i].find('=');
            const std::string name = words[i].substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : words[i].substr(equals + 1);
            if (name == "latency") {
                link.latencyNs = Number(value, "latency");
            } else if (name == "jitter") {
                link.jitterNs = Number(value, "jitter");
            } else if (name == "loss-ppm") {
                link.lossPpm = static_cast<int>(std::clamp(Number(value, "loss-ppm"), -1LL, 1LL + kPartsPerMillion));
            } else if (name == "reorder-ppm") {
                link.reorderPpm =
                    static_cast<int>(std::clamp(Number(value, "reorder-ppm"), -1LL, 1LL + kPartsPerMillion));
            } else {
                throw std::invalid_argument("unknown link setting: " + words[i]);
            }
        }
        config.traffic.link = CheckedLink(link);
    } else if (key == "traffic-seed") {
        ExpectValues(words, 1);
        config.traffic.seed = static_cast<std::uint64_t>(Number(words[1], "traffic-seed"));
    } else if (key == "hide") {
        ExpectValues(words, 1);
        if (words[1].rfind("Sim.", 0) == 0) {
            throw std::invalid_argument("control commands cannot be hidden: " + words[1]);
        }
        config.hiddenCommands.insert(words[1]);
    } else if (key == "ipv6-router-prefix") {
        // "none": no router, so autoconfiguration adds no address.
        ExpectValues(words, 1);
        const std::string prefix = words[1] == "none" ? std::string() : words[1];
        ParseIPv6RouterPrefix(prefix);
        config.ipv6.routerPrefix = prefix;
    } else if (key == "dhcpv4" || key == "dhcpv6") {
        DhcpServerLine(words, config.dhcp);
    } else if (key == "interface") {
        if (!interfacesReplaced) {
            config.interfaces.clear();
            interfacesReplaced = true;
        }
        config.interfaces.push_back(Interface(words));
    } else if (!ApplyPPPoELine(words, config.pppoe)) {
        throw std::invalid_argument("unknown setting: " + key);
    }
}

} // namespace

void ApplyConfigText(const std::string& text, SimConfig& config)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool interfacesReplaced = false;
    while (std::getline(lines, line)) {
        ++number;
        try {
            const std::vector<std::string> words = Words(line);
            if (!words.empty()) {
                ApplyLine(words, config, interfacesReplaced);
            }
        } catch (const std::exception& error) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + error.what());
        }
    }
}

void ApplyConfigFile(const std::string& path, SimConfig& config)
{
    std::ifstream file(path);
    if (!file) {
        throw std::invalid_argument("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    ApplyConfigText(text.str(), config);
}

} // namespace sim
