#pragma once

// The TCP objects of a simulated port: its TCP sockets (what a port-mapping
// tunnel relays each local connection through) and its telnet clients. Each
// is a child of its port and goes with it; its connection is a ByteStream
// (sim/tcp/ByteStream.h), abandoned (reset) when the object goes with it open.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/tcp/ByteStream.h"
#include "sim/tcp/TcpLocalPorts.h"

namespace sim {

class SimState;
class PortObject;

// What the objects share: the port, the far end's address and TCP port, the
// local TCP port (sim/tcp/TcpLocalPorts.h), and the connection (none before
// the first open).
class TcpConnectionObject : public SimObject, public TcpLocalPort {
public:
    TcpConnectionObject(Korbalux::RPC::RemoteId port, std::int32_t localPort)
        : TcpLocalPort{localPort}, port(std::move(port))
    {
    }
    ~TcpConnectionObject() override
    {
        if (stream) {
            stream->abandon();
        }
    }

    Korbalux::RPC::RemoteId port;
    std::string remoteAddress;
    std::int32_t remotePort = 0;
    std::shared_ptr<ByteStream> stream;
};

class TcpSocketObject : public TcpConnectionObject {
public:
    static constexpr std::string_view kKind = "tcp-socket";
    using TcpConnectionObject::TcpConnectionObject;
};

class TelnetClientObject : public TcpConnectionObject {
public:
    static constexpr std::string_view kKind = "telnet-client";
    TelnetClientObject(Korbalux::RPC::RemoteId port, std::int32_t localPort)
        : TcpConnectionObject(std::move(port), localPort)
    {
        remotePort = 23;
    }
};

// Refuses what a port cannot connect to: BadIPv4Address or BadIPv6Address for
// a text that is not an address of the port's layer-3 family (any address
// family without a layer 3).
void CheckRemoteAddress(SimState& state, const PortObject& port, const std::string& address);

} // namespace sim
