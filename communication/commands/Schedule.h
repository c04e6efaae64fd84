#pragma once

// Commands naming one schedule; the replies carry nothing the client uses.

#include "communication/commands/Command.h"

namespace Korbalux::Communication::Schedule {

// Nanoseconds.
struct SetInitialTimeToWait : Command<void, RemoteId, long long> {};
struct Prepare : Command<void, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
struct Destroy : Command<void, RemoteId> {};

using Commands = CommandList<SetInitialTimeToWait, Prepare, Start, Stop, Destroy>;

} // namespace Korbalux::Communication::Schedule
