#pragma once

// Does anything accept a TCP connection on a host's port? ServerAdd asks this
// about the port where servers of the old major version 1 listen, to tell an
// incompatible old server from one that cannot be reached at all. The probe
// only connects and closes; it sends and reads nothing, so it says nothing
// about what answered.
//
// Resolution uses getaddrinfo (any family the machine has configured,
// AI_ADDRCONFIG) and only the first address is tried, with the operating
// system's own connect time-out: no timer.
//
// Threads: any; every call is self-contained and blocks the caller.

#include <string>

namespace API {

class CommunicationCompatibility {
public:
    static constexpr int kServer1xPort = 9001;
    static constexpr int kServer2xPort = 9002;

    CommunicationCompatibility() = delete;

    // True when a TCP connection to the first resolved address succeeds. An
    // unresolvable name, a refused or failed connect, or a port outside
    // 0..65535 give false; only std::bad_alloc and the like propagate.
    static bool CheckServer(const std::string& host, int port);
    // CheckServer on the old servers' port (Detail::ScopedServer1xPort aside).
    static bool CheckServer1x(const std::string& host);
    // CheckServer on the current servers' port, 9002.
    static bool CheckServer2x(const std::string& host);
};

namespace Detail {

// For tests: moves the port CheckServer1x probes for the life of the object, so
// that a simulated old server on an ephemeral port can stand in for 9001. Not
// thread-safe against concurrent probes; scopes nest in stack order.
class ScopedServer1xPort {
public:
    explicit ScopedServer1xPort(int port);
    ~ScopedServer1xPort();
    ScopedServer1xPort(const ScopedServer1xPort&) = delete;
    ScopedServer1xPort& operator=(const ScopedServer1xPort&) = delete;

private:
    int previous_;
};

} // namespace Detail

} // namespace API
