#pragma once

// Where a TCP connection from a simulated port goes, by its remote address and
// TCP port:
// - an address and port the configuration maps to a loopback endpoint
//   (sim/tcp/TcpSettings.h): that endpoint, for real, from a port with a
//   layer 3 (IncompleteConfig otherwise);
// - otherwise the simulated network decides, as for the connections planned
//   in closed form (sim/tcp/TcpPath.h): the port must have a layer 3 of the
//   address's family (IncompleteConfig), the address must be one
//   (InvalidDestination); a port that holds it answers with the listener
//   running on that TCP port (sim/tcp/TcpListener.h), else its echo service
//   on 7 or its telnet service on 23 (sim/tcp/TcpServices.h), and refuses any
//   other TCP port (TCPConnectionRefused); an address nobody holds times out
//   (TCPConnectionTimout), answered at once.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/CommandTable.h"
#include "sim/tcp/ByteStream.h"

namespace sim {

class PortObject;

// Opens `stream` from `port` towards `address`:`tcpPort`. A loopback endpoint
// answers `opened` once connected (or fails it); every other outcome is known
// at once: `opened` is answered, or the reason thrown. Without `opened` (a
// telnet client, which does not wait), a loopback connection's failure shows
// in the stream's state.
void OpenTowards(CommandContext& context, const PortObject& port, const std::string& address, std::int32_t tcpPort,
                 ByteStream& stream, std::optional<CommandContext::Answer> opened);

} // namespace sim
