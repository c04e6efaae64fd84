#pragma once

// A port's IPv6 protocol object, addressed by its own id (AddIPv6Protocol: by
// the port's). Addresses travel as text.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::IPv6 {

// The port's id; the id of its new IPv6 protocol.
struct AddIPv6Protocol : Command<RemoteId, RemoteId> {};
// Protocol id, address part, prefix length.
struct AddManualIP : Command<void, RemoteId, std::string, std::int32_t> {};
struct RemoveManualIP : Command<void, RemoteId, std::string> {};
struct ClearManualIPs : Command<void, RemoteId> {};
struct GetManualIPs : Command<std::vector<std::string>, RemoteId> {};
struct GetStatelessIPs : Command<std::vector<std::string>, RemoteId> {};
struct GetDHCPIPs : Command<std::vector<std::string>, RemoteId> {};
struct GetLinkLocalIP : Command<std::string, RemoteId> {};
struct SetGateway : Command<void, RemoteId, std::string> {};
struct GetGateway : Command<std::string, RemoteId> {};
struct GetRouters : Command<std::vector<std::string>, RemoteId> {};
struct NeighborDiscovery : Command<std::string, RemoteId, std::string> {};
struct Resolve : Command<std::string, RemoteId, std::string> {};
struct SelectSourceAddress : Command<std::string, RemoteId, std::string> {};
struct StatelessAutoconfiguration : Command<void, RemoteId> {};

using Commands = CommandList<AddIPv6Protocol, AddManualIP, RemoveManualIP, ClearManualIPs, GetManualIPs,
                             GetStatelessIPs, GetDHCPIPs, GetLinkLocalIP, SetGateway, GetGateway, GetRouters,
                             NeighborDiscovery, Resolve, SelectSourceAddress, StatelessAutoconfiguration>;

} // namespace Korbalux::Communication::IPv6
