/*
 * Small parsers shared by the configuration lines, each turning words into a checked value or
 * throwing a reason without a line number. They keep no state; ConfigLinkSetting alone writes to
 * an object of the caller's, and builds on ConfigNumber.
 */
#include "sim/ConfigLine.h"

#include <algorithm>
#include <stdexcept>

#include "common/IPv4Address.h"
#include "sim/SimConfig.h"

namespace sim {

long long ConfigNumber(const std::string& text, const std::string& what)
{
    // Receives how many characters std::stoll consumed. Comparing it with the length refuses
    // trailing characters: "12x" consumes 2 of 3 and throws.
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        // Empty text, text without digits and values beyond long long all end up in the same
        // refusal below.
        used = 0;
    }
    if (used == 0 || used != text.size()) {
        throw std::invalid_argument(what + " is not a number: " + text);
    }
    return value;
}

void ExpectConfigValues(const std::vector<std::string>& words, std::size_t count)
{
    if (words.size() != count + 1) {
        throw std::invalid_argument(words[0] + " takes " + std::to_string(count) + " value" + (count == 1 ? "" : "s"));
    }
}

std::pair<std::string, std::string> ConfigSetting(const std::string& word)
{
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
        return {word, std::string()};
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::string ConfigIPv4Address(const std::string& text, const std::string& what)
{
    if (!Korbalux::IPv4Address::IsValidAddress(text)) {
        throw std::invalid_argument(what + " is not an IPv4 address: " + text);
    }
    return text;
}

bool ConfigLinkSetting(const std::string& name, const std::string& value, LinkImpairment& link)
{
    // Rates beyond the range stay beyond it, for CheckedLink to name them.
    const auto rate = [&] {
        // Clamped before the cast because 5000000000 does not fit a 32-bit int: it becomes
        // kPartsPerMillion + 1, and -7 becomes -1.
        return static_cast<int>(std::clamp(ConfigNumber(value, name), -1LL, 1LL + kPartsPerMillion));
    };
    if (name == "latency") {
        link.latencyNs = ConfigNumber(value, name);
    } else if (name == "jitter") {
        link.jitterNs = ConfigNumber(value, name);
    } else if (name == "loss-ppm") {
        link.lossPpm = rate();
    } else if (name == "reorder-ppm") {
        link.reorderPpm = rate();
    } else {
        return false;
    }
    return true;
}

} // namespace sim
