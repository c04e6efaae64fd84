#pragma once

// A port's IPv4 protocol object, addressed by its own id (AddIPv4Protocol: by
// the port's). Addresses travel as text.

#include <cstdint>
#include <string>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::IPv4 {

// The port's id; the new IPv4 protocol object's id.
struct AddIPv4Protocol : Command<RemoteId, RemoteId> {};
struct SetIP : Command<void, RemoteId, std::string> {};
struct SetNetmask : Command<void, RemoteId, std::string> {};
struct SetGateway : Command<void, RemoteId, std::string> {};
struct GetIP : Command<std::string, RemoteId> {};
struct GetNetmask : Command<std::string, RemoteId> {};
struct GetGateway : Command<std::string, RemoteId> {};
// Configuration id, destination address text, 1 to let the server answer from
// its ARP cache or 0 to make it ask again; the MAC address text.
struct ResolveIP : Command<std::string, RemoteId, std::string, std::int32_t> {};
struct SendGratuitousARPRequest : Command<void, RemoteId> {};
struct SendGratuitousARPReply : Command<void, RemoteId> {};

using Commands = CommandList<AddIPv4Protocol, SetIP, SetNetmask, SetGateway, GetIP, GetNetmask, GetGateway, ResolveIP,
                             SendGratuitousARPRequest, SendGratuitousARPReply>;

} // namespace Korbalux::Communication::IPv4
