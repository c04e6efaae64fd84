#pragma once

// Every command of a Hubstead server, by wire area: its own (HSDaemon) and its
// devices' (MobileDevice). A command a Hubstead shares with a traffic server
// keeps its one type in its area header and joins this list as well as
// Catalogue.h's. The simulator refuses to register a command that is in
// neither catalogue, and a test checks that each of its two servers serves
// exactly its own.

#include "communication/commands/Command.h"
#include "communication/commands/HSDaemon.h"
#include "communication/commands/MobileDevice.h"

namespace Korbalux::Communication {

using HubsteadCatalogue = ConcatCommandLists<HSDaemon::Commands, MobileDevice::Commands>;

} // namespace Korbalux::Communication
