#pragma once

// The DHCPv4 client a server runs for one IPv4 configuration of a port, and its
// session information. Create names the IPv4 configuration; every other command
// names the client (or, under SessionInfo, the session information; its
// CreateSessionInfo names the client). Timeouts travel in nanoseconds, retry
// counts count retransmissions after the first message of a stage.

#include <cstdint>
#include <map>
#include <string>

#include "communication/commands/Command.h"
#include "communication/commands/DHCP.h"

namespace Korbalux::Communication::DHCPv4 {

// The family's traits bundle, with the commands every DHCP client family has
// (DHCP.h): here Perform starts over with a new discover and answers when the
// lease is bound.
struct Family : DhcpClientCommands<Family> {
    static constexpr const char* kName = "DHCPv4";
};
// What IPv4Configuration::ProtocolDhcpGet sends.
using Create = Family::Create;

struct SetBroadcastFlag : NewerCommand<void, RemoteId, bool> {};
struct GetBroadcastFlag : NewerCommand<bool, RemoteId> {};
struct SetInitialDiscoverTimeout : Command<void, RemoteId, long long> {};
struct GetInitialDiscoverTimeout : Command<long long, RemoteId> {};
struct SetMaximumDiscoverRetries : Command<void, RemoteId, std::int32_t> {};
struct GetMaximumDiscoverRetries : Command<std::int32_t, RemoteId> {};
struct SetInitialRequestTimeout : Command<void, RemoteId, long long> {};
struct GetInitialRequestTimeout : Command<long long, RemoteId> {};
struct SetMaximumRequestRetries : Command<void, RemoteId, std::int32_t> {};
struct GetMaximumRequestRetries : Command<std::int32_t, RemoteId> {};

using Commands = ConcatCommandLists<
    Family::ClientCommands,
    CommandList<SetBroadcastFlag, GetBroadcastFlag, SetInitialDiscoverTimeout, GetInitialDiscoverTimeout,
                SetMaximumDiscoverRetries, GetMaximumDiscoverRetries, SetInitialRequestTimeout,
                GetInitialRequestTimeout, SetMaximumRequestRetries, GetMaximumRequestRetries>>;

} // namespace Korbalux::Communication::DHCPv4

namespace Korbalux::Communication::DHCPv4::SessionInfo {

// DHCP option numbers and their values as text.
using Options = std::map<long long, std::string>;

struct GetTransactionID : Command<std::int32_t, RemoteId> {};
// Nanoseconds.
struct GetLeaseTime : Command<long long, RemoteId> {};
struct GetSiAddr : Command<std::string, RemoteId> {};
struct GetGiAddr : Command<std::string, RemoteId> {};
struct GetDHCPServerAddr : Command<std::string, RemoteId> {};
struct GetDHCPOptions : Command<Options, RemoteId> {};

using Commands =
    ConcatCommandLists<Family::SessionInfoCommands, CommandList<GetTransactionID, GetLeaseTime, GetSiAddr, GetGiAddr,
                                                                GetDHCPServerAddr, GetDHCPOptions>>;

} // namespace Korbalux::Communication::DHCPv4::SessionInfo
