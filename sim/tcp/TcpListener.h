#pragma once

// What listens on a TCP port of a simulated port: the server objects of the
// families that accept connections derive from TcpListener, so that a
// connection finds who answers it (sim/tcp/TcpPath.h, sim/tcp/TcpReach.h)
// without the TCP layer knowing what rides on it. Where no listener runs, a
// port's own echo and telnet services (sim/tcp/TcpServices.h) answer byte
// streams. A running listener holds its TCP port among its port's TCP users
// (sim/tcp/TcpLocalPorts.h: RequireFreeTcpPort before it starts or moves).
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <memory>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/tcp/ByteStream.h"
#include "sim/tcp/TcpOptions.h"

namespace sim {

class PortObject;
class SimState;

class TcpListener : public SimObject, public TcpOptions {
public:
    TcpListener(Korbalux::RPC::RemoteId port, std::int32_t listenPort) : port(std::move(port)), listenPort(listenPort)
    {
    }

    // The far end a byte stream (a TCP socket's or a telnet client's
    // connection) that reaches the listener talks to.
    virtual std::unique_ptr<TcpService> serve() const = 0;

    // The simulated port it is a child of, the TCP port it listens on, and
    // whether it accepts connections now.
    Korbalux::RPC::RemoteId port;
    std::int32_t listenPort;
    bool running = false;
};

// The running listener of `port` on `tcpPort`; null when none.
const TcpListener* ListenerOn(const SimState& state, const PortObject& port, std::int32_t tcpPort);

} // namespace sim
