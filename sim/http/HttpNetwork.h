#pragma once

// The HTTP engine's own state (made when a server starts, sim/http/HttpFamily.cpp):
// the ephemeral TCP ports new clients take, 49152 to 65535 in turn.
//
// Threads: the server's loop thread only.

#include <cstdint>

namespace sim {

class HttpNetwork {
public:
    std::int32_t nextLocalPort()
    {
        const std::int32_t port = kFirstEphemeral + static_cast<std::int32_t>(next_ % kEphemeralCount);
        ++next_;
        return port;
    }

private:
    static constexpr std::int32_t kFirstEphemeral = 49152;
    static constexpr std::int32_t kEphemeralCount = 65536 - kFirstEphemeral;
    std::uint64_t next_ = 0;
};

} // namespace sim
