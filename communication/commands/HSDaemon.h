#pragma once

// Commands addressed to a Hubstead server itself: its devices, users, clock
// and identity texts, and the start of several devices at once.

#include <map>
#include <string>
#include <vector>

#include "communication/commands/Command.h"
#include "communication/commands/MobileDevice.h"

namespace Korbalux::Communication::HSDaemon {

// The device objects of the client named by its identity ("user@host").
// A handle per device, made for the caller.
struct GetDevices : Creating<MobileDevice::Destroy, Command<std::vector<RemoteId>, std::string>> {};
struct GetDeviceListSize : Command<long long> {};
// Every device registered with the server, whoever uses it.
struct GetRegisteredDeviceIdentifiers : Command<std::vector<std::string>> {};
// Nanoseconds on the server's clock at which the devices start.
struct StartMobileDevices : Command<long long, std::vector<RemoteId>> {};
// Nanoseconds on the server's clock.
struct GetCurrentTimestamp : Command<long long> {};
// Connection UUID -> the names using it.
struct GetUsers : Command<std::map<std::string, std::vector<std::string>>> {};

// Older servers: "<series> <type>".
struct GetType : Command<std::string> {};
struct GetSeries : NewerCommand<std::string> {};
struct GetVersion : Command<std::string> {};
struct GetMachineId : Command<std::string> {};
struct GetServiceID : NewerCommand<std::string> {};
struct GetManagementIPAddresses : Command<std::vector<std::string>> {};

using Commands =
    CommandList<GetDevices, GetDeviceListSize, GetRegisteredDeviceIdentifiers, StartMobileDevices, GetCurrentTimestamp,
                GetUsers, GetType, GetSeries, GetVersion, GetMachineId, GetServiceID, GetManagementIPAddresses>;

} // namespace Korbalux::Communication::HSDaemon
