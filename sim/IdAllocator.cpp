/*
 * Draws numeric and text ids from one shared counter, so a number used for one kind is not used
 * again for another by the same allocator.
 */
#include "sim/IdAllocator.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace sim {

IdAllocator::IdAllocator(std::set<std::string> stringIdKinds)
    : stringIdKinds_(stringIdKinds.begin(), stringIdKinds.end())
{
}

Korbalux::RPC::RemoteId IdAllocator::next(std::string_view kind)
{
    if (next_ == std::numeric_limits<long long>::max()) {
        // Wrapping would hand out an id a client may still hold.
        throw std::overflow_error("Object ids exhausted");
    }
    // With only "a" listed, asking for a, b, a gives "a-1", 2, "a-3".
    const long long number = next_++;
    if (stringIdKinds_.find(kind) != stringIdKinds_.end()) {
        return Korbalux::RPC::RemoteId(std::string(kind) + "-" + std::to_string(number));
    }
    return Korbalux::RPC::RemoteId(number);
}

} // namespace sim
