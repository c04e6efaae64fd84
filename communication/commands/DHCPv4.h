#pragma once

// The DHCPv4 client a server runs for one IPv4 configuration of a port, and its
// session information. Create names the IPv4 configuration; every other command
// names the client (or, under SessionInfo, the session information; its
// CreateSessionInfo names the client). Timeouts travel in nanoseconds, retry
// counts count retransmissions after the first message of a stage.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::DHCPv4 {

// How the client spaces the retransmissions of a stage after its initial
// timeout. Any other value on the wire is a policy this side does not know.
enum class RetransmissionPolicy : std::int32_t {
    RfcSuggested = 110,
    FixedTiming = 120,
};

// The IPv4 configuration's id; the new client's id.
struct Create : Command<RemoteId, RemoteId> {};
// Starts over with a new discover and answers when the lease is bound, or
// fails with DHCPFailed when a stage stays unanswered.
struct Perform : Command<void, RemoteId> {};
struct Release : Command<void, RemoteId> {};
// Whether the lease is released when the client goes with its port.
struct SetReleaseEnabled : Command<void, RemoteId, bool> {};
struct GetReleaseEnabled : Command<bool, RemoteId> {};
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
struct SetRetransmissionPolicy : Command<void, RemoteId, RetransmissionPolicy> {};
struct GetRetransmissionPolicy : Command<RetransmissionPolicy, RemoteId> {};

using Commands =
    CommandList<Create, Perform, Release, SetReleaseEnabled, GetReleaseEnabled, SetBroadcastFlag, GetBroadcastFlag,
                SetInitialDiscoverTimeout, GetInitialDiscoverTimeout, SetMaximumDiscoverRetries,
                GetMaximumDiscoverRetries, SetInitialRequestTimeout, GetInitialRequestTimeout, SetMaximumRequestRetries,
                GetMaximumRequestRetries, SetRetransmissionPolicy, GetRetransmissionPolicy>;

} // namespace Korbalux::Communication::DHCPv4

namespace Korbalux::Communication::DHCPv4::SessionInfo {

// The server's time of the snapshot (ns since the epoch) and the counters by
// name: "Tx", "Rx" and the "<Message>.Timestamp.Last" of each message seen.
using Snapshot = std::tuple<long long, std::map<std::string, long long>>;
// DHCP option numbers and their values as text.
using Options = std::map<long long, std::string>;

// The client's id; the new session information's id.
struct CreateSessionInfo : Command<RemoteId, RemoteId> {};
struct GetCurrentStats : Command<Snapshot, RemoteId> {};
struct GetTransactionID : Command<std::int32_t, RemoteId> {};
// Nanoseconds.
struct GetLeaseTime : Command<long long, RemoteId> {};
struct GetSiAddr : Command<std::string, RemoteId> {};
struct GetGiAddr : Command<std::string, RemoteId> {};
struct GetDHCPServerAddr : Command<std::string, RemoteId> {};
struct GetDHCPOptions : Command<Options, RemoteId> {};

using Commands = CommandList<CreateSessionInfo, GetCurrentStats, GetTransactionID, GetLeaseTime, GetSiAddr, GetGiAddr,
                             GetDHCPServerAddr, GetDHCPOptions>;

} // namespace Korbalux::Communication::DHCPv4::SessionInfo
