#pragma once

// The DHCPv6 client a server runs for one IPv6 configuration of a port, and its
// session information. Create names the IPv6 configuration; every other command
// names the client (or, under SessionInfo, the session information; its
// CreateSessionInfo names the client).
//
// Each message exchange (stage) has four retransmission parameters: the
// initial and the maximum retransmission timeout and the maximum duration in
// nanoseconds (0: no maximum), and the retransmissions after the first message.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::DHCPv6 {

// The same values as DHCPv4::RetransmissionPolicy.
enum class RetransmissionPolicy : std::int32_t {
    RfcSuggested = 110,
    FixedTiming = 120,
};

// The IPv6 configuration's id; the new client's id.
struct Create : Command<RemoteId, RemoteId> {};
// Starts over with a new solicit and answers when an address is bound, or
// fails with DHCPFailed when a stage stays unanswered.
struct Perform : Command<void, RemoteId> {};
struct Release : Command<void, RemoteId> {};
struct SetReleaseEnabled : Command<void, RemoteId, bool> {};
struct GetReleaseEnabled : Command<bool, RemoteId> {};
struct SetRetransmissionPolicy : Command<void, RemoteId, RetransmissionPolicy> {};
struct GetRetransmissionPolicy : Command<RetransmissionPolicy, RemoteId> {};

#define BURSTMILL_DHCPV6_STAGE_COMMANDS(Stage)                                                                       \
    struct Set##Stage##InitialTimeout : Command<void, RemoteId, long long> {};                                       \
    struct Get##Stage##InitialTimeout : Command<long long, RemoteId> {};                                             \
    struct Set##Stage##MaxTimeout : Command<void, RemoteId, long long> {};                                           \
    struct Get##Stage##MaxTimeout : Command<long long, RemoteId> {};                                                 \
    struct Set##Stage##MaxRetries : Command<void, RemoteId, std::int32_t> {};                                        \
    struct Get##Stage##MaxRetries : Command<std::int32_t, RemoteId> {};                                              \
    struct Set##Stage##MaxDuration : Command<void, RemoteId, long long> {};                                          \
    struct Get##Stage##MaxDuration : Command<long long, RemoteId> {};                                                \
    using Stage##StageCommands =                                                                                     \
        CommandList<Set##Stage##InitialTimeout, Get##Stage##InitialTimeout, Set##Stage##MaxTimeout,                  \
                    Get##Stage##MaxTimeout, Set##Stage##MaxRetries, Get##Stage##MaxRetries, Set##Stage##MaxDuration, \
                    Get##Stage##MaxDuration>;

BURSTMILL_DHCPV6_STAGE_COMMANDS(Solicit)
BURSTMILL_DHCPV6_STAGE_COMMANDS(Request)
BURSTMILL_DHCPV6_STAGE_COMMANDS(Confirm)
BURSTMILL_DHCPV6_STAGE_COMMANDS(Renew)
BURSTMILL_DHCPV6_STAGE_COMMANDS(Inform)

#undef BURSTMILL_DHCPV6_STAGE_COMMANDS

using Commands = ConcatCommandLists<CommandList<Create, Perform, Release, SetReleaseEnabled, GetReleaseEnabled,
                                                SetRetransmissionPolicy, GetRetransmissionPolicy>,
                                    SolicitStageCommands, RequestStageCommands, ConfirmStageCommands,
                                    RenewStageCommands, InformStageCommands>;

} // namespace Korbalux::Communication::DHCPv6

namespace Korbalux::Communication::DHCPv6::SessionInfo {

// As DHCPv4::SessionInfo::Snapshot.
using Snapshot = std::tuple<long long, std::map<std::string, long long>>;

// The client's id; the new session information's id.
struct CreateSessionInfo : Command<RemoteId, RemoteId> {};
struct GetCurrentStats : Command<Snapshot, RemoteId> {};

using Commands = CommandList<CreateSessionInfo, GetCurrentStats>;

} // namespace Korbalux::Communication::DHCPv6::SessionInfo
