#pragma once

// What the DHCPv4 and DHCPv6 clients share on the wire: the retransmission
// policy, the session information's counter snapshot, and the commands both
// families have. Each family declares those commands in its own namespace
// (their wire names carry it) and names them, with its record types, in its
// traits bundle `Family` (DHCPv4.h, DHCPv6.h), which the library's client core
// and the simulator's registration take.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::DHCP {

// How a client spaces the retransmissions of a stage after its initial
// timeout. Any other value on the wire is a policy this side does not know.
enum class RetransmissionPolicy : std::int32_t {
    RfcSuggested = 110,
    FixedTiming = 120,
};

// The server's time of the snapshot (ns since the epoch) and the counters by
// name: "Tx", "Rx" and the "<Message>.Timestamp.Last" of each message seen.
using Snapshot = std::tuple<long long, std::map<std::string, long long>>;

} // namespace Korbalux::Communication::DHCP

// The client's commands, declared in the family's namespace. Create names the
// family's IP configuration and answers the client's id; Perform starts over
// and answers when the address is bound, or fails with DHCPFailed when a stage
// stays unanswered; the release flag says whether the lease is released when
// the client goes with its port.
#define BURSTMILL_DHCP_CLIENT_COMMANDS                                                       \
    struct Create : Command<RemoteId, RemoteId> {};                                          \
    struct Perform : Command<void, RemoteId> {};                                             \
    struct Release : Command<void, RemoteId> {};                                             \
    struct SetReleaseEnabled : Command<void, RemoteId, bool> {};                             \
    struct GetReleaseEnabled : Command<bool, RemoteId> {};                                   \
    struct SetRetransmissionPolicy : Command<void, RemoteId, DHCP::RetransmissionPolicy> {}; \
    struct GetRetransmissionPolicy : Command<DHCP::RetransmissionPolicy, RemoteId> {};

// The session information's commands, declared in the family's SessionInfo
// namespace: CreateSessionInfo names the client and answers the session
// information's id, every other command names the session information.
#define BURSTMILL_DHCP_SESSION_INFO_COMMANDS                   \
    struct CreateSessionInfo : Command<RemoteId, RemoteId> {}; \
    struct GetCurrentStats : Command<DHCP::Snapshot, RemoteId> {};

// The traits bundle of the family `Name`, declared in its namespace after its
// commands.
#define BURSTMILL_DHCP_FAMILY(Name)                                     \
    struct Family {                                                     \
        static constexpr const char* kName = #Name;                     \
        using Create = Name::Create;                                    \
        using Perform = Name::Perform;                                  \
        using Release = Name::Release;                                  \
        using SetReleaseEnabled = Name::SetReleaseEnabled;              \
        using GetReleaseEnabled = Name::GetReleaseEnabled;              \
        using SetRetransmissionPolicy = Name::SetRetransmissionPolicy;  \
        using GetRetransmissionPolicy = Name::GetRetransmissionPolicy;  \
        using CreateSessionInfo = Name::SessionInfo::CreateSessionInfo; \
        using GetCurrentStats = Name::SessionInfo::GetCurrentStats;     \
        using Snapshot = DHCP::Snapshot;                                \
    };
