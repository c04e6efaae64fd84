#pragma once

// The pieces a family's configuration lines are read with (sim/ConfigFile.h):
// each throws std::invalid_argument with the reason, which the reader prefixes
// with the line's number.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A whole decimal number; "<what> is not a number: <text>" otherwise.
long long ConfigNumber(const std::string& text, const std::string& what);

// Throws "<key> takes <count> value(s)" unless the line has exactly `count`
// words after its key.
void ExpectConfigValues(const std::vector<std::string>& words, std::size_t count);

// "name=value" as its name and value; a word without "=" is a name with an
// empty value.
std::pair<std::string, std::string> ConfigSetting(const std::string& word);

// An IPv4 address in dotted form; "<what> is not an IPv4 address: <text>" otherwise.
std::string ConfigIPv4Address(const std::string& text, const std::string& what);

struct LinkImpairment;

// One setting of a link (latency=NS, jitter=NS, loss-ppm=N, reorder-ppm=N)
// into `link`; false for another name. The link as a whole is checked by
// CheckedLink (sim/SimConfig.h).
bool ConfigLinkSetting(const std::string& name, const std::string& value, LinkImpairment& link);

} // namespace sim
