#pragma once

// The configuration file of burstmill-sim: one setting per line, "#" starts a
// comment, values with blanks in double quotes. The format is documented in
// sim/README.md.

#include <string>

#include "sim/SimConfig.h"

namespace sim {

// Applies the settings of `text` to `config`. Throws std::invalid_argument
// "line <n>: <reason>" at the first bad line; `config` may then hold the
// settings of the lines before it.
void ApplyConfigText(const std::string& text, SimConfig& config);

// The same for a file; std::invalid_argument also when it cannot be read.
void ApplyConfigFile(const std::string& path, SimConfig& config);

} // namespace sim
