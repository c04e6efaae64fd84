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

// The family's traits bundle, with the commands every DHCP client family has
// (DHCP.h): here Perform starts over with a new solicit and answers when an
// address is bound.
struct Family : DhcpClientCommands<Family> {
    static constexpr const char* kName = "DHCPv6";
};
// What IPv6Configuration::ProtocolDhcpGet sends.
using Create = Family::Create;

// The four parameters of one stage, under the family's area:
// SolicitStage::SetMaxRetries travels as "DHCPv6.SetSolicitMaxRetries".
template <CommandName Stage>
struct StageCommands {
    using SetInitialTimeout = AreaCommand<Family, CommandName("Set") + Stage + CommandName("InitialTimeout"),
                                          Command<void, RemoteId, long long>>;
    using GetInitialTimeout =
        AreaCommand<Family, CommandName("Get") + Stage + CommandName("InitialTimeout"), Command<long long, RemoteId>>;
    using SetMaxTimeout =
        AreaCommand<Family, CommandName("Set") + Stage + CommandName("MaxTimeout"), Command<void, RemoteId, long long>>;
    using GetMaxTimeout =
        AreaCommand<Family, CommandName("Get") + Stage + CommandName("MaxTimeout"), Command<long long, RemoteId>>;
    using SetMaxRetries = AreaCommand<Family, CommandName("Set") + Stage + CommandName("MaxRetries"),
                                      Command<void, RemoteId, std::int32_t>>;
    using GetMaxRetries =
        AreaCommand<Family, CommandName("Get") + Stage + CommandName("MaxRetries"), Command<std::int32_t, RemoteId>>;
    using SetMaxDuration = AreaCommand<Family, CommandName("Set") + Stage + CommandName("MaxDuration"),
                                       Command<void, RemoteId, long long>>;
    using GetMaxDuration =
        AreaCommand<Family, CommandName("Get") + Stage + CommandName("MaxDuration"), Command<long long, RemoteId>>;

    using Commands = CommandList<SetInitialTimeout, GetInitialTimeout, SetMaxTimeout, GetMaxTimeout, SetMaxRetries,
                                 GetMaxRetries, SetMaxDuration, GetMaxDuration>;
};

using SolicitStage = StageCommands<"Solicit">;
using RequestStage = StageCommands<"Request">;
using ConfirmStage = StageCommands<"Confirm">;
using RenewStage = StageCommands<"Renew">;
// The Information-request exchange.
using InformStage = StageCommands<"Inform">;

using Commands = ConcatCommandLists<Family::ClientCommands, SolicitStage::Commands, RequestStage::Commands,
                                    ConfirmStage::Commands, RenewStage::Commands, InformStage::Commands>;
} // namespace Korbalux::Communication::DHCPv6

namespace Korbalux::Communication::DHCPv6::SessionInfo {

using Commands = Family::SessionInfoCommands;

} // namespace Korbalux::Communication::DHCPv6::SessionInfo
