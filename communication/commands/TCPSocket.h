#pragma once

// The TCP socket objects of a port: Korbalux::Communication::TCP::Socket. A
// socket connects from the port's own address to a remote address and TCP
// port and carries raw bytes both ways; a port-mapping tunnel relays each
// local connection through one. "Create" names the port; every other command
// the socket it returned. Payloads are raw bytes (zero bytes included).

#include <cstdint>
#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::TCP::Socket {

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
struct SetRemotePort : Command<void, RemoteId, std::int32_t> {};
// An address of the port's layer-3 family, never a host name.
struct SetRemoteAddress : Command<void, RemoteId, std::string> {};
// Connects; answers once the connection is made, or with the reason it was not.
struct Open : Command<void, RemoteId> {};
// Queues the bytes towards the remote endpoint; answers once they are taken.
struct Send : Command<void, RemoteId, std::string> {};
// The next bytes from the remote endpoint, once there are some; empty once
// the remote side has finished sending.
struct Receive : Command<std::string, RemoteId> {};
// Ends the sending direction once the queued bytes have left.
struct Shutdown : Command<void, RemoteId> {};

using Commands = CommandList<Create, Destroy, SetRemotePort, SetRemoteAddress, Open, Send, Receive, Shutdown>;

} // namespace Korbalux::Communication::TCP::Socket
