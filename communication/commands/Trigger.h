#pragma once

// The basic receive trigger of a port: a server-side counter of the received
// frames that match a BPF filter text. Addressed by the trigger's id (CreateBasic:
// by its port's).

#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::Trigger {

// Port id; the new trigger's id.
struct Destroy : Command<void, RemoteId> {};
struct CreateBasic : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The server compiles the text; one it cannot compile is refused with BadFilter.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct ClearCounters : Command<void, RemoteId> {};

using Commands = CommandList<CreateBasic, Destroy, SetFilter, ClearCounters>;

} // namespace Korbalux::Communication::Trigger
