#pragma once

// The size-distribution trigger of a port: counts the received frames that
// match a BPF filter text, in total and per frame size. Addressed by the
// trigger's id (Create: by its port's).

#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::SizeDistribution {

// Port id; the new trigger's id.
struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId>> {};
// The server compiles the text; one it cannot compile is refused with BadFilter.
// The counters are kept.
struct SetFilter : Command<void, RemoteId, std::string> {};
struct ClearCounters : Command<void, RemoteId> {};

using Commands = CommandList<Create, Destroy, SetFilter, ClearCounters>;

} // namespace Korbalux::Communication::SizeDistribution
