#pragma once

// Commands addressed to a Hubstead server itself: its devices, users, clock
// and identity texts, and the start of several devices at once.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "communication/commands/Command.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/ReplyBound.h"

namespace Korbalux::Communication::HSDaemon {

// The most devices one GetDevices reply may list. A Hubstead serves a lab's
// devices, hundreds at most; each device new to the connection costs three
// requests to set up, so that a list of this many already takes seconds and a
// longer one is no real server's.
inline constexpr std::size_t kMaxListedDevices = 10000;

// The device objects of the client named by its identity ("user@host").
// A handle per device, made for the caller.
struct GetDevices : Creating<MobileDevice::Destroy, Command<std::vector<RemoteId>, std::string>> {
    static constexpr RPC::ReplyListBound kReplyBound{{}, kMaxListedDevices, "devices"};
};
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
