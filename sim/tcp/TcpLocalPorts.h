#pragma once

// The local TCP ports of a host's connections. Every object that holds the
// local end of connections (a client of any kind, a telnet client, a TCP
// socket) holds one and derives from TcpLocalPort; its host is the object it
// is a child of (a port, or a device). A new one takes an ephemeral port of
// its host, 49152 to 65535 in turn, skipping the ones the host's other TCP
// users hold (handed out before or set by hand), so that no two of a host
// share one.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

struct TcpLocalPort {
    std::int32_t localPort = 0;
};

// One host's turn through the ephemeral range.
class EphemeralPorts {
public:
    static constexpr std::int32_t kFirst = 49152;
    static constexpr std::int32_t kLast = 65535;

    // The first port not in `held`, from the one after the last handed out
    // on, wrapping from kLast to kFirst. PortNumberAlreadyUsed naming the
    // range when `held` holds every one (the turn stays where it was).
    std::int32_t take(const std::unordered_set<std::int32_t>& held);

private:
    std::int32_t next_ = kFirst;
};

// Every host's turn (made when a server starts, sim/tcp/TcpFamily.cpp).
class TcpLocalPorts {
public:
    // A port for a new TCP user of `host`, free among what the host's
    // children hold; PortNumberAlreadyUsed when none is.
    std::int32_t take(const ObjectTable& objects, const SimObject& host);
    // A host that went: its turn is forgotten.
    void forget(const Korbalux::RPC::RemoteId& host);

private:
    std::unordered_map<ObjectKey, EphemeralPorts, ObjectKeyHash> hosts_;
};

} // namespace sim
