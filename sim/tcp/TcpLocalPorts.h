#pragma once

// The TCP ports of a host. Every object that holds the local end of
// connections (a client of any kind, a telnet client, a TCP socket) holds one
// and derives from TcpLocalPort; a running listener (sim/tcp/TcpListener.h)
// holds the port it listens on. The host is the object they are children of
// (a port, or a device). A new connection user takes an ephemeral port of its
// host, 49152 to 65535 in turn, skipping the ones the host's other TCP users
// hold (handed out before, set by hand, listened on) and those its stopped
// listeners are set to; a port set by hand, or listened on, that another TCP
// user of the host holds is refused: no two of a host share one.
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
    // children hold or listen on; PortNumberAlreadyUsed when none is.
    std::int32_t take(const ObjectTable& objects, const SimObject& host);
    // A host that went: its turn is forgotten.
    void forget(const Korbalux::RPC::RemoteId& host);

private:
    std::unordered_map<ObjectKey, EphemeralPorts, ObjectKeyHash> hosts_;
};

// PortNumberAlreadyUsed naming `port` when a TCP user of `user`'s host other
// than `user` holds it. For a port set by hand, or one a listener is to
// listen on; `user` must be a child of its host.
void RequireFreeTcpPort(const ObjectTable& objects, const SimObject& user, std::int32_t port);

} // namespace sim
