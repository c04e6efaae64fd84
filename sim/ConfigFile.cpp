/*
 * Turns configuration text into changes on a SimConfig the caller already filled, so whatever the
 * text leaves unnamed keeps its value. The text goes line by line: each line is split into words,
 * the first word picks the setting, and keys not known here are offered to the simulator's
 * families. Settings take effect in line order, so a later line overrides an earlier one, while
 * lists and sets grow. Helpers throw plain reasons without a position; the loop over the lines is
 * the one place that adds the line number.
 */
#include "sim/ConfigFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "communication/Exceptions.h"
#include "sim/ConfigLine.h"
#include "sim/Refusal.h"
#include "sim/SimFamilies.h"

namespace sim {

namespace {

// Splits a line into blank-separated words; a double-quoted stretch belongs to
// its word without the quotes. Stops at "#" outside quotes.
std::vector<std::string> Words(const std::string& line)
{
    // The word is built character by character because quotes may open and close inside it:
    // product="My Card" becomes the single word product=My Card. There is no escape character, so
    // a value cannot contain a double quote.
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
        // Tested only outside quotes, so "#" inside a quoted value is kept. It also ends a word it
        // touches: abc#d leaves abc, which is pushed after the loop.
        if (c == '#') {
            break;
        }
        // The cast is needed because std::isspace is undefined for negative char values, which
        // bytes beyond ASCII can have. A carriage return counts as a blank, so lines ending in CR
        // LF read the same.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the quote is looked at, so that "" counts as a word, an empty one, instead of
        // vanishing.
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

// Builds one interface from a line's words: words[0] is the key, words[1] the type, and the rest
// are name=value settings in any order. A setting given twice keeps its last value. Checks that
// depend on a setting being absent or on the type wait until all words are read.
PhysicalInterfaceConfig Interface(const std::vector<std::string>& words)
{
    if (words.size() < 2) {
        throw std::invalid_argument("interface needs a type");
    }
    PhysicalInterfaceConfig setup;
    setup.type = words[1];
    const bool trunk = setup.type == "trunk";
    // The defaults that depend on the type are set before the settings are read, so an explicit
    // switch= or product= still wins.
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
        // Split at the first "=", so the value may contain more of them: product=a=b gives the
        // value a=b.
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
            // Range-checked as long long before the cast to int; narrowing first could turn a huge
            // count into one that looks valid.
            const long long count = ConfigNumber(value, "ports");
            if (count < 0 || count > 4096) {
                throw std::invalid_argument("ports out of range (0 to 4096): " + value);
            }
            setup.trafficInterfaces = static_cast<int>(count);
            trafficInterfacesGiven = true;
        } else if (key == "speed") {
            setup.speedBps = ConfigNumber(value, "speed");
        } else if (key == "switch") {
            setup.switchId = ConfigNumber(value, "switch");
        } else if (key == "max-mdl") {
            const long long mdl = ConfigNumber(value, "max-mdl");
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
    // The TCP and HTTP paths divide by it: 0 would stop the simulator, a
    // negative speed would finish transfers before they began.
    if (setup.speedBps < 1) {
        throw std::invalid_argument("interface " + setup.mac +
                                    ": speed out of range (1 bit/s and up): " + std::to_string(setup.speedBps));
    }
    // Judged only when ports= was given, so the default count is never refused. For a type other
    // than trunk, ports=1 passes while ports=0 and ports=2 throw.
    if (trafficInterfacesGiven && !trunk && setup.trafficInterfaces != 1) {
        throw std::invalid_argument("only a trunk carries other than one traffic interface");
    }
    return setup;
}

// A line of a family's own (sim/SimFamilies.h).
void ApplyFamilyLine(const std::vector<std::string>& words, SimConfig& config)
{
    // The first family that lists the key takes the line, and no later one sees it. Errors thrown
    // by the family reach the caller just like those raised here.
    for (const SimFamily& family : SimFamilies()) {
        if (std::ranges::find(family.configKeys, words[0]) != family.configKeys.end()) {
            family.applyConfigLine(words, config);
            return;
        }
    }
    throw std::invalid_argument("unknown setting: " + words[0]);
}

// Needs at least one word, which the caller ensures by skipping blank and comment lines. Built-in
// keys are compared first, so a family cannot take one over. interfacesReplaced belongs to the
// caller because it must last from line to line.
void ApplyLine(const std::vector<std::string>& words, SimConfig& config, bool& interfacesReplaced)
{
    const std::string& key = words[0];
    if (key == "profile") {
        ExpectConfigValues(words, 1);
        config.profile = ParseProfile(words[1]);
    } else if (key == "clock") {
        ExpectConfigValues(words, 1);
        config.clock = ParseClockMode(words[1]);
    } else if (key == "clock-start") {
        ExpectConfigValues(words, 1);
        config.manualClockStartNs = ConfigNumber(words[1], "clock-start");
    } else if (key == "service-type") {
        ExpectConfigValues(words, 1);
        config.identity.serviceType = words[1];
    } else if (key == "series") {
        ExpectConfigValues(words, 1);
        config.identity.series = words[1];
    } else if (key == "version") {
        ExpectConfigValues(words, 1);
        config.identity.version = words[1];
    } else if (key == "machine-id") {
        ExpectConfigValues(words, 1);
        config.identity.machineId = words[1];
    } else if (key == "service-id") {
        ExpectConfigValues(words, 1);
        config.identity.serviceId = words[1];
    } else if (key == "string-ids") {
        // Takes any number of values and adds them to the kinds already there; a line with none
        // changes nothing.
        config.stringIdKinds.insert(words.begin() + 1, words.end());
    } else if (key == "link") {
        // link latency=NS jitter=NS loss-ppm=N reorder-ppm=N (any of them, any order)
        LinkImpairment link = config.traffic.link;
        // Works on a copy that starts from the current link, so settings not named here survive
        // from earlier lines, and nothing reaches config until the whole link passed CheckedLink.
        // A word without "=" has an empty value, which ConfigNumber refuses.
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto [name, value] = ConfigSetting(words[i]);
            if (!ConfigLinkSetting(name, value, link)) {
                throw std::invalid_argument("unknown link setting: " + words[i]);
            }
        }
        config.traffic.link = CheckedLink(link);
    } else if (key == "traffic-seed") {
        ExpectConfigValues(words, 1);
        config.traffic.seed = static_cast<std::uint64_t>(ConfigNumber(words[1], "traffic-seed"));
    } else if (key == "egress-queue") {
        ExpectConfigValues(words, 1);
        config.traffic.egressQueueBytes =
            RequireWithin("egress queue", ConfigNumber(words[1], "egress-queue"), 0LL, kMaxEgressQueueBytes);
    } else if (key == "hide") {
        ExpectConfigValues(words, 1);
        // With position 0, rfind matches only at the start: a name beginning with "Sim." is
        // refused, one that merely contains it is not.
        if (words[1].rfind("Sim.", 0) == 0) {
            throw std::invalid_argument("control commands cannot be hidden: " + words[1]);
        }
        config.hiddenCommands.insert(words[1]);
    } else if (key == "interface") {
        // The first interface line of a text drops the interfaces config came with; the following
        // ones append. Three such lines therefore leave exactly three interfaces, while a text
        // without any keeps the existing ones.
        if (!interfacesReplaced) {
            config.interfaces.clear();
            interfacesReplaced = true;
        }
        config.interfaces.push_back(Interface(words));
    } else {
        ApplyFamilyLine(words, config);
    }
}

} // namespace

// The replaced flag lives for one call, so a second text with interface lines replaces the
// interfaces of the first instead of adding to them.
void ApplyConfigText(const std::string& text, SimConfig& config)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool interfacesReplaced = false;
    while (std::getline(lines, line)) {
        // Counted before the line is parsed and for blank and comment lines too, so the number in
        // an error matches what an editor shows, starting at 1.
        ++number;
        try {
            const std::vector<std::string> words = Words(line);
            if (!words.empty()) {
                ApplyLine(words, config, interfacesReplaced);
            }
        } catch (const Korbalux::Communication::InvalidConfig& error) {
            // Its message names the setting, the value and the rule; what()
            // names only the class.
            throw std::invalid_argument("line " + std::to_string(number) + ": " + error.getMessage());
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
    // The whole file is read before any setting is applied. An empty file sets the fail bit on the
    // string stream, but its text is still the empty string, which changes nothing.
    std::ostringstream text;
    text << file.rdbuf();
    ApplyConfigText(text.str(), config);
}

} // namespace sim
