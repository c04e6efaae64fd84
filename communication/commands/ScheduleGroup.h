#pragma once

// Commands naming the schedules of one group on one server; the reply carries nothing.

#include <vector>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::ScheduleGroup {

struct Prepare : Command<void, std::vector<RemoteId>> {};
struct Start : Command<void, std::vector<RemoteId>> {};
struct Stop : Command<void, std::vector<RemoteId>> {};

using Commands = CommandList<Prepare, Start, Stop>;

} // namespace Korbalux::Communication::ScheduleGroup
