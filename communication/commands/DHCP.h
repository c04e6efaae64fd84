#pragma once

// What the DHCPv4 and DHCPv6 clients share on the wire: the retransmission
// policy, the session information's counter snapshot, and the commands both
// families have, which each family's traits bundle (DHCPv4::Family,
// DHCPv6::Family) declares under its own area; the library's client core and
// the simulator's registration take them from there.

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

namespace Korbalux::Communication {

// The commands of one DHCP client family, which an area declares once,
// naming itself:
//
//     namespace Korbalux::Communication::DHCPv4 {
//     struct Family : DhcpClientCommands<Family> {
//         static constexpr const char* kName = "DHCPv4";
//     };
//     }
//
// Each command travels under the area: DHCPv4::Family::Perform is
// "DHCPv4.Perform", CreateSessionInfo "DHCPv4.SessionInfo.CreateSessionInfo".
// Create names the family's IP configuration and answers the client's id;
// Perform starts over and answers when the address is bound, or fails with
// DHCPFailed when a stage stays unanswered; the release flag says whether the
// lease is released when the client goes with its port. CreateSessionInfo
// names the client and answers the session information's id, which
// GetCurrentStats names.
template <typename Area>
struct DhcpClientCommands {
    using Create = AreaCommand<Area, "Create", Command<RemoteId, RemoteId>>;
    using Perform = AreaCommand<Area, "Perform", Command<void, RemoteId>>;
    using Release = AreaCommand<Area, "Release", Command<void, RemoteId>>;
    using SetReleaseEnabled = AreaCommand<Area, "SetReleaseEnabled", Command<void, RemoteId, bool>>;
    using GetReleaseEnabled = AreaCommand<Area, "GetReleaseEnabled", Command<bool, RemoteId>>;
    using SetRetransmissionPolicy =
        AreaCommand<Area, "SetRetransmissionPolicy", Command<void, RemoteId, DHCP::RetransmissionPolicy>>;
    using GetRetransmissionPolicy =
        AreaCommand<Area, "GetRetransmissionPolicy", Command<DHCP::RetransmissionPolicy, RemoteId>>;

    using CreateSessionInfo = AreaCommand<Area, "SessionInfo.CreateSessionInfo", Command<RemoteId, RemoteId>>;
    using GetCurrentStats = AreaCommand<Area, "SessionInfo.GetCurrentStats", Command<DHCP::Snapshot, RemoteId>>;
    using Snapshot = DHCP::Snapshot;

    using ClientCommands = CommandList<Create, Perform, Release, SetReleaseEnabled, GetReleaseEnabled,
                                       SetRetransmissionPolicy, GetRetransmissionPolicy>;
    using SessionInfoCommands = CommandList<CreateSessionInfo, GetCurrentStats>;
};

} // namespace Korbalux::Communication
