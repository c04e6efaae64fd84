#pragma once

// Commands addressed to a traffic interface by its id.

#include "communication/commands/Command.h"

namespace Korbalux::Communication::Interface {

struct GetSwitchId : NewerCommand<long long, RemoteId> {};
// Bits per second.
struct GetSpeed : NewerCommand<long long, RemoteId> {};

using Commands = CommandList<GetSwitchId, GetSpeed>;

} // namespace Korbalux::Communication::Interface
