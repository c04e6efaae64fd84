// Filter text as a script hands it to the simulator, which hands it to libpcap:
// refused only as BadFilter; a compiled filter runs on a frame.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/rx/PacketFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> frame(64, 0x45);
    try {
        const sim::PacketFilter filter(std::string(reinterpret_cast<const char*>(data), size));
        filter.matches(frame);
    } catch (const Korbalux::Communication::BadFilter&) {
    }
    return 0;
}
