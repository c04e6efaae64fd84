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

#include "communication/commands/Command.h"
#include "communication/commands/DHCP.h"

namespace Korbalux::Communication::DHCPv6 {

// Perform starts over with a new solicit and answers when an address is bound.
BURSTMILL_DHCP_CLIENT_COMMANDS

#define BURSTMILL_DHCPV6_STAGE_COMMANDS(Name)                                                                       \
    struct Set##Name##InitialTimeout : Command<void, RemoteId, long long> {};                                       \
    struct Get##Name##InitialTimeout : Command<long long, RemoteId> {};                                             \
    struct Set##Name##MaxTimeout : Command<void, RemoteId, long long> {};                                           \
    struct Get##Name##MaxTimeout : Command<long long, RemoteId> {};                                                 \
    struct Set##Name##MaxRetries : Command<void, RemoteId, std::int32_t> {};                                        \
    struct Get##Name##MaxRetries : Command<std::int32_t, RemoteId> {};                                              \
    struct Set##Name##MaxDuration : Command<void, RemoteId, long long> {};                                          \
    struct Get##Name##MaxDuration : Command<long long, RemoteId> {};                                                \
    using Name##StageCommands = CommandList<Set##Name##InitialTimeout, Get##Name##InitialTimeout,                   \
                                            Set##Name##MaxTimeout, Get##Name##MaxTimeout, Set##Name##MaxRetries,    \
                                            Get##Name##MaxRetries, Set##Name##MaxDuration, Get##Name##MaxDuration>; \
    struct Name##Stage {                                                                                            \
        using SetInitialTimeout = Set##Name##InitialTimeout;                                                        \
        using GetInitialTimeout = Get##Name##InitialTimeout;                                                        \
        using SetMaxTimeout = Set##Name##MaxTimeout;                                                                \
        using GetMaxTimeout = Get##Name##MaxTimeout;                                                                \
        using SetMaxRetries = Set##Name##MaxRetries;                                                                \
        using GetMaxRetries = Get##Name##MaxRetries;                                                                \
        using SetMaxDuration = Set##Name##MaxDuration;                                                              \
        using GetMaxDuration = Get##Name##MaxDuration;                                                              \
    };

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

BURSTMILL_DHCP_SESSION_INFO_COMMANDS

using Commands = CommandList<CreateSessionInfo, GetCurrentStats>;

} // namespace Korbalux::Communication::DHCPv6::SessionInfo

namespace Korbalux::Communication::DHCPv6 {

BURSTMILL_DHCP_FAMILY(DHCPv6)

} // namespace Korbalux::Communication::DHCPv6
