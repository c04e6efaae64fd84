#pragma once

// Commands addressed to the server itself: identity, interfaces, users, clock,
// and the start and stop of many ports at once.

#include <map>
#include <string>
#include <vector>

#include "communication/PhysicalInterfaceDescriptor.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::Server {

struct GetInterfaces : Command<std::vector<PhysicalInterfaceDescriptor>> {};
// Each traffic interface holding ports, with the identities of the clients holding them.
struct GetUsers : Command<std::map<RemoteId, std::vector<std::string>>> {};
// Nanoseconds on the server's clock.
struct GetCurrentTimestamp : Command<long long> {};
struct StartPorts : Command<void, std::vector<RemoteId>> {};
struct StopPorts : Command<void, std::vector<RemoteId>> {};

struct GetServiceType : NewerCommand<std::string> {};
struct GetSeries : NewerCommand<std::string> {};
// Older servers: "<service type> <series>".
struct GetType : Command<std::string> {};
struct GetVersion : Command<std::string> {};
struct GetMachineId : NewerCommand<std::string> {};
struct GetServiceID : NewerCommand<std::string> {};

using Commands = CommandList<GetInterfaces, GetUsers, GetCurrentTimestamp, StartPorts, StopPorts, GetServiceType,
                             GetSeries, GetType, GetVersion, GetMachineId, GetServiceID>;

} // namespace Korbalux::Communication::Server
