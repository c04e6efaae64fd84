// The access concentrator's part of the simulator: its configuration lines
// ("pppoe-*"). Its settings are read where the concentrator answers
// (sim/ppp/AccessConcentrator.cpp); it keeps no state beyond its objects.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/ppp/PPPoESettings.h"

namespace sim {

PPPAuthentication ParsePPPAuthentication(const std::string& text)
{
    if (text == "none") {
        return PPPAuthentication::None;
    }
    if (text == "pap") {
        return PPPAuthentication::PAP;
    }
    if (text == "chap") {
        return PPPAuthentication::CHAP;
    }
    throw std::invalid_argument("Unknown PPP authentication: " + text);
}

namespace {

// pppoe-ipv4 local=ADDRESS pool=ADDRESS size=N (any of them, any order)
void PPPoEIPv4(const std::vector<std::string>& words, PPPoESettings& pppoe)
{
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto [name, value] = ConfigSetting(words[i]);
        if (name == "local") {
            pppoe.localIPv4 = ConfigIPv4Address(value, "local");
        } else if (name == "pool") {
            pppoe.poolFirst = ConfigIPv4Address(value, "pool");
        } else if (name == "size") {
            const long long size = ConfigNumber(value, "size");
            if (size < 1 || size > 65536) {
                throw std::invalid_argument("size out of range (1 to 65536): " + value);
            }
            pppoe.poolSize = static_cast<int>(size);
        } else {
            throw std::invalid_argument("unknown pppoe-ipv4 setting: " + words[i]);
        }
    }
}

// The values of pppoe-user are never repeated in an error: one is a secret.
void ApplyPPPoELine(const std::vector<std::string>& words, SimConfig& config)
{
    PPPoESettings& pppoe = config.settings<PPPoESettings>();
    const std::string& key = words[0];
    if (key == "pppoe-concentrator") {
        ExpectConfigValues(words, 1);
        pppoe.concentratorName = words[1] == "none" ? std::string() : words[1];
    } else if (key == "pppoe-service") {
        ExpectConfigValues(words, 1);
        pppoe.services.push_back(words[1]);
    } else if (key == "pppoe-auth") {
        ExpectConfigValues(words, 1);
        pppoe.authentication = ParsePPPAuthentication(words[1]);
    } else if (key == "pppoe-user") {
        ExpectConfigValues(words, 2);
        pppoe.users.push_back({words[1], words[2]});
    } else if (key == "pppoe-ipv4") {
        PPPoEIPv4(words, pppoe);
    }
}

} // namespace

SimFamily PPPoEFamily()
{
    return {{"pppoe-concentrator", "pppoe-service", "pppoe-auth", "pppoe-user", "pppoe-ipv4"}, ApplyPPPoELine, nullptr};
}

} // namespace sim
