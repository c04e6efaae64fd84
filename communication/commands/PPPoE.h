#pragma once

// The PPPoE client of a port. "Create" names the port; every other command the
// client it returned.

#include <cstdint>
#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::PPPoE::Client {

// Where the client stands, as one int32: discovery sent, session request
// sent, session up, session ended.
enum class Status : std::int32_t {
    Initial = 0,
    Discovering = 1,
    Requesting = 2,
    SessionActive = 3,
    Terminated = 4,
};

struct Create : Command<RemoteId, RemoteId> {};
// The service name the discovery asks for; empty: any service.
struct SetServiceName : Command<void, RemoteId, std::string> {};
// Runs discovery, the session, PPP, authentication and the network control
// protocols; answers the PPPoE session id once the session is up.
struct Start : Command<int, RemoteId> {};
// Closes the network control protocols, then PPP, then the session.
struct Terminate : Command<void, RemoteId> {};
// A Status value.
struct GetStatus : Command<int, RemoteId> {};

using Commands = CommandList<Create, SetServiceName, Start, Terminate, GetStatus>;

} // namespace Korbalux::Communication::PPPoE::Client
