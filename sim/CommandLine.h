#pragma once

// The options of the burstmill-sim program (see sim/README.md).

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "sim/SimConfig.h"

namespace sim {

// The program's default traffic-server port.
inline constexpr std::uint16_t kDefaultPort = 9002;

// What --help (or -h) throws in place of a configuration: the program prints
// Usage() and exits 0 without reading anything else.
class HelpRequested : public std::exception {
public:
    const char* what() const noexcept override { return "help requested"; }
};

// Builds the configuration from the options (program name excluded): the
// configuration file first, the other options over it. Throws
// std::invalid_argument naming the bad option or configuration line, and
// HelpRequested at --help or -h.
SimConfig ParseCommandLine(const std::vector<std::string>& arguments);

// The options in brief, for --help; an error prints its own line without them.
std::string Usage();

} // namespace sim
