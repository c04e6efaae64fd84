// Text as the simulator's configuration file: refused only with the line and
// its reason (std::invalid_argument).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sim/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sim::SimConfig config;
    try {
        sim::ApplyConfigText(std::string(reinterpret_cast<const char*>(data), size), config);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
