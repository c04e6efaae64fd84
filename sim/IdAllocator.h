#pragma once

// Hands out the ids of server-side objects. Every id is new: the counter only
// rises, whether an id is a number or, for the kinds chosen at start, a text
// "<kind>-<number>" drawn from the same counter.
//
// Threads: the server's loop thread only.

#include <set>
#include <string>
#include <string_view>

#include "rpc/RemoteId.h"

namespace sim {

class IdAllocator {
public:
    explicit IdAllocator(std::set<std::string> stringIdKinds = {});

    Korbalux::RPC::RemoteId next(std::string_view kind);

private:
    std::set<std::string, std::less<>> stringIdKinds_;
    long long next_ = 1;
};

} // namespace sim
