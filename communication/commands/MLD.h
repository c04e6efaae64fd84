#pragma once

// The MLD multicast listeners a server runs for the IPv6 protocol of a port:
// Korbalux::Communication::MLD, with the commands every multicast-membership
// family has (Multicast.h). MLDv1 sessions start and stop listening; MLDv2
// sessions listen with a source filter.

#include <cstdint>

#include "common/IPv6Address.h"
#include "communication/commands/Multicast.h"

namespace Korbalux::Communication::MLD {

// The MLD version of a session, as sent: 1 or 2. One byte, sent as an INT32.
enum class Version : std::uint8_t { MLDv1 = 1, MLDv2 = 2 };

using FilterMode = Multicast::FilterMode;

namespace SessionInfo {
// The counters of one listener session: received from 100, transmitted from 200.
enum class CounterId : std::int32_t {
    Rx = 100,
    RxListenerQueries = 101,
    RxVersion1ListenerReports = 102,
    Tx = 200,
    TxVersion1ListenerReports = 201,
    TxVersion1ListenerDones = 202,
    TxVersion2ListenerReports = 203,
};
// Every one counts messages.
constexpr CounterKind KindOf(CounterId) { return CounterKind::Count; }
} // namespace SessionInfo

namespace ProtocolInfo {
// The counters of one protocol object (all its sessions and what reached the port).
enum class CounterId : std::int32_t {
    Rx = 100,
    RxListenerQueries = 101,
    RxListenerReports = 102,
    RxVersion1ListenerQueries = 103,
    RxVersion1ListenerReports = 104,
    RxVersion1ListenerDones = 105,
    RxVersion2ListenerQueries = 106,
    RxVersion2ListenerReports = 107,
    Tx = 200,
    TxListenerReports = 201,
    TxVersion1ListenerReports = 202,
    TxVersion1ListenerDones = 203,
    TxVersion2ListenerReports = 204,
};
// Every one counts messages.
constexpr CounterKind KindOf(CounterId) { return CounterKind::Count; }
} // namespace ProtocolInfo

struct Membership : MulticastCommands<Membership, IPv6Address, Version, SessionInfo::CounterId, ProtocolInfo::CounterId,
                                      "StartListening", "StopListening", "IPv6MulticastListen", "CreateStartSchedule",
                                      "CreateStopSchedule", "SessionInfo.CreateSessionInfo"> {
    // The addresses a session may listen to: ff00::/8.
    static constexpr const char* kGroupRange = "ff00::/8";
    static bool IsGroup(const IPv6Address& address) { return address.getBytes()[0] == 0xFF; }
};

} // namespace Korbalux::Communication::MLD
