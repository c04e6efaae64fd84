#pragma once

// Commands addressed to a port by its id (Create: by its interface's id).

#include <cstdint>
#include <string>

#include "communication/Capabilities.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Port {

// Interface id and the creating client's identity; the new port's id.
struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, RemoteId, std::string>> {};
// MDL: the largest frame the port sends or takes, in bytes.
struct SetMDL : Command<void, RemoteId, std::int32_t> {};
struct GetMDL : Command<std::int32_t, RemoteId> {};
struct GetMaximumMDL : Command<std::int32_t, RemoteId> {};
struct Start : Command<void, RemoteId> {};
struct Stop : Command<void, RemoteId> {};
struct ResetCounters : Command<void, RemoteId> {};
// The MAC text exactly as the caller wrote it; the server parses it.
struct SetMAC : Command<void, RemoteId, std::string> {};
// The port's capability records.
struct CapabilitiesGet : NewerCommand<CapabilityList, RemoteId> {};

using Commands =
    CommandList<Create, Destroy, SetMDL, GetMDL, GetMaximumMDL, Start, Stop, ResetCounters, SetMAC, CapabilitiesGet>;

} // namespace Korbalux::Communication::Port
