#pragma once

// The TCP options of one end of a connection, with their server defaults: the
// objects that make or accept connections derive from it, so that each option
// is a field of the object itself.

#include <cstdint>
#include <string>

namespace sim {

struct TcpOptions {
    std::int32_t maximumSegmentSize = 65535;
    std::int32_t initialWindowSize = 65535;
    bool windowScaling = true;
    std::int32_t windowScale = 3;
    std::int32_t slowStartThreshold = 65535;
    std::string congestionAvoidance = "none";

    // The receive window this end offers when both ends scale: the initial
    // size shifted by the scale (capped at 2^30), else the initial size.
    long long receiveWindow(bool bothScale) const
    {
        const long long window = static_cast<long long>(initialWindowSize) << (bothScale ? windowScale : 0);
        return window > (1LL << 30) ? (1LL << 30) : window;
    }
};

} // namespace sim
