#pragma once

// The TCP sockets' and telnet clients' shared state (made when a server
// starts, sim/tcp/TcpFamily.cpp): the local ports telnet clients take, 49152
// to 65535 in turn, from a range of their own.
//
// Threads: the server's loop thread only.

#include <cstdint>

namespace sim {

class TcpNetwork {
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
