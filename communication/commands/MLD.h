#pragma once

// The MLD multicast listeners a server runs for the IPv6 protocol of a port:
// Korbalux::Communication::MLD, with the commands every multicast-membership
// family has (Multicast.h). MLDv1 sessions start and stop listening; MLDv2
// sessions listen with a source filter.

#include <cstdint>

#include "common/IPv6Address.h"
#include "communication/CounterIds.h"
#include "communication/commands/Multicast.h"

namespace Korbalux::Communication::MLD {

// The MLD version of a session, as sent: 1 or 2. One byte, sent as an INT32.
enum class Version : std::uint8_t { MLDv1 = 1, MLDv2 = 2 };

using FilterMode = Multicast::FilterMode;

namespace SessionInfo {
// The counters of one listener session: received from 100, transmitted from
// 200. Each counts messages; an id the list does not name is a Value (what a
// newer server means by it is unknown).
#define BURSTMILL_MLD_SESSION_COUNTER_IDS(X) \
    X(Rx, 100, Count)                        \
    X(RxListenerQueries, 101, Count)         \
    X(RxVersion1ListenerReports, 102, Count) \
    X(Tx, 200, Count)                        \
    X(TxVersion1ListenerReports, 201, Count) \
    X(TxVersion1ListenerDones, 202, Count)   \
    X(TxVersion2ListenerReports, 203, Count)
BURSTMILL_COUNTER_ID_TABLE(CounterId, BURSTMILL_MLD_SESSION_COUNTER_IDS)
#undef BURSTMILL_MLD_SESSION_COUNTER_IDS
} // namespace SessionInfo

namespace ProtocolInfo {
// The counters of one protocol object (all its sessions and what reached the
// port), kinds as for a session's.
#define BURSTMILL_MLD_PROTOCOL_COUNTER_IDS(X) \
    X(Rx, 100, Count)                         \
    X(RxListenerQueries, 101, Count)          \
    X(RxListenerReports, 102, Count)          \
    X(RxVersion1ListenerQueries, 103, Count)  \
    X(RxVersion1ListenerReports, 104, Count)  \
    X(RxVersion1ListenerDones, 105, Count)    \
    X(RxVersion2ListenerQueries, 106, Count)  \
    X(RxVersion2ListenerReports, 107, Count)  \
    X(Tx, 200, Count)                         \
    X(TxListenerReports, 201, Count)          \
    X(TxVersion1ListenerReports, 202, Count)  \
    X(TxVersion1ListenerDones, 203, Count)    \
    X(TxVersion2ListenerReports, 204, Count)
BURSTMILL_COUNTER_ID_TABLE(CounterId, BURSTMILL_MLD_PROTOCOL_COUNTER_IDS)
#undef BURSTMILL_MLD_PROTOCOL_COUNTER_IDS
} // namespace ProtocolInfo

struct Membership : MulticastCommands<Membership, IPv6Address, Version, SessionInfo::CounterId, ProtocolInfo::CounterId,
                                      "StartListening", "StopListening", "IPv6MulticastListen", "CreateStartSchedule",
                                      "CreateStopSchedule", "SessionInfo.CreateSessionInfo"> {
    // The addresses a session may listen to: ff00::/8.
    static constexpr const char* kGroupRange = "ff00::/8";
    static bool IsGroup(const IPv6Address& address) { return address.getBytes()[0] == 0xFF; }
};

} // namespace Korbalux::Communication::MLD
