/*
 * Turns the program's option strings into one SimConfig, or throws on the first option it cannot
 * accept. The loop only collects values, leaving an optional empty where an option was not given.
 * Once all options are read, the configuration is layered: the default port, then the file, then
 * the options that were given.
 */
#include "sim/CommandLine.h"

#include <cstddef>
#include <optional>
#include <stdexcept>

#include "sim/ConfigFile.h"

namespace sim {

namespace {

std::uint16_t PortNumber(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        // stoul stops at the first non-digit and reports how far it got, so "80x" leaves `used` at
        // 2 against a length of 3 and is refused below.
        value = std::stoul(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // `used == 0` comes first and also covers empty text, so text[0] is read only when a character
    // exists. The sign tests are needed because stoul accepts signs: "-0" would otherwise pass as
    // port 0.
    if (used == 0 || used != text.size() || value > 65535 || text[0] == '-' || text[0] == '+') {
        throw std::invalid_argument(option + " needs a port number from 0 to 65535, not: " + text);
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::string Usage()
{
    return "usage: burstmill-sim [--help] [--port N] [--bind ADDR] [--allow-remote] [--config FILE]\n"
           "                     [--test-control] [--clock real|manual]\n"
           "                     [--probe-port N] [--hubstead-port N] [--keep-closed-objects]\n";
}

SimConfig ParseCommandLine(const std::vector<std::string>& arguments)
{
    std::optional<std::string> configFile;
    std::optional<std::uint16_t> port;
    std::optional<std::string> bind;
    std::optional<ClockMode> clock;
    std::optional<std::uint16_t> probePort;
    std::optional<std::uint16_t> hubsteadPort;
    bool allowRemote = false;
    bool testControl = false;
    bool keepClosedObjects = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Advancing `i` here keeps the loop from reading the value as an option. `option` still
        // refers to the earlier element, so error messages name the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw std::invalid_argument(option + " needs a value");
            }
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            throw HelpRequested();
        }
        if (option == "--port") {
            port = PortNumber(option, value());
        } else if (option == "--bind") {
            bind = value();
        } else if (option == "--allow-remote") {
            allowRemote = true;
        } else if (option == "--config") {
            configFile = value();
        } else if (option == "--test-control") {
            testControl = true;
        } else if (option == "--clock") {
            clock = ParseClockMode(value());
        } else if (option == "--probe-port") {
            probePort = PortNumber(option, value());
        } else if (option == "--hubstead-port") {
            hubsteadPort = PortNumber(option, value());
        } else if (option == "--keep-closed-objects") {
            keepClosedObjects = true;
        } else {
            throw std::invalid_argument("unknown option: " + option);
        }
    }

    SimConfig config;
    config.port = kDefaultPort;
    if (configFile) {
        ApplyConfigFile(*configFile, config);
    }
    // Applied after the file wherever --config stood: "--port 9100" gives 9100 whatever port the
    // file sets.
    if (port) {
        config.port = *port;
    }
    if (bind) {
        config.bindAddress = *bind;
    }
    if (clock) {
        config.clock = *clock;
    }
    config.allowRemote = allowRemote;
    config.testControl = testControl;
    config.probePort = probePort;
    config.hubsteadPort = hubsteadPort;
    config.keepClosedConnectionObjects = keepClosedObjects;
    return config;
}

} // namespace sim
