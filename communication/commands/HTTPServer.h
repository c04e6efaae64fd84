#pragma once

// The single-request HTTP server of a port: Korbalux::Communication::HTTP::Server.
// "Create" names the port; every other command the server it returned. It
// listens on one TCP port and keeps each client connection's session under the
// client's server-client identifier.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/Command.h"
#include "communication/commands/HTTPCommands.h"

namespace Korbalux::Communication::HTTP::Server {

struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
struct SetPort : Command<void, RemoteId, std::int32_t> {};
struct GetPort : Command<std::int32_t, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
// A ServerStatus.
struct GetStatus : Command<std::int32_t, RemoteId> {};
// Of every client that has connected, in the order they came.
struct GetClientIdentifiers : Command<std::vector<std::string>, RemoteId> {};
// Whether finished sessions are kept; there is no read.
struct StoreSessions : Command<void, RemoteId, bool> {};

struct Tcp : TcpOptionCommands<Tcp, "EnableWindowScaling", "GetWindowScaling", "ReceiveWindowScale"> {};
struct History : SessionHistoryCommands<History> {};

using Commands = ConcatCommandLists<
    CommandList<Create, Destroy, SetPort, GetPort, Start, Stop, GetStatus, GetClientIdentifiers, StoreSessions>,
    Tcp::Commands, History::Commands>;

} // namespace Korbalux::Communication::HTTP::Server
