/*
 * Folds an id's text, byte by byte, into a 64-bit key.
 */
#include "sim/traffic/Arithmetic.h"

namespace sim::traffic {

std::uint64_t KeyOf(const Korbalux::RPC::RemoteId& id)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : id.toString()) {
        // Without the cast, a negative char would sign-extend and flip the upper bits.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

} // namespace sim::traffic
