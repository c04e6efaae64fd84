#pragma once

// What a line of the simulator's configuration file is refused with, for the
// tables of refused lines.

#include <stdexcept>
#include <string>

#include "sim/ConfigFile.h"

namespace sim::testing {

// The text of the std::invalid_argument that ApplyConfigText refuses `text`
// with on a fresh configuration; "(accepted)" when it takes the text.
inline std::string ConfigRefusal(const std::string& text)
{
    SimConfig config;
    try {
        ApplyConfigText(text, config);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(accepted)";
}

} // namespace sim::testing
