#pragma once

// The IGMP multicast memberships a server runs for the IPv4 protocol of a port:
// Korbalux::Communication::IGMP, with the commands every multicast-membership
// family has (Multicast.h). IGMPv1 and IGMPv2 sessions join and leave; IGMPv3
// sessions listen with a source filter.

#include <cstdint>

#include "common/IPv4Address.h"
#include "communication/CounterIds.h"
#include "communication/commands/Multicast.h"

namespace Korbalux::Communication::IGMP {

// The IGMP version of a session, as sent: 1, 2 or 3. One byte, sent as an INT32.
enum class Version : std::uint8_t { IGMPv1 = 1, IGMPv2 = 2, IGMPv3 = 3 };

using FilterMode = Multicast::FilterMode;

namespace SessionInfo {
// The counters of one membership: received from 100, transmitted from 200.
// Each counts messages; an id the list does not name is a Value (what a newer
// server means by it is unknown).
#define BURSTMILL_IGMP_SESSION_COUNTER_IDS(X) \
    X(Rx, 100, Count)                         \
    X(RxQueries, 101, Count)                  \
    X(RxVersion1Reports, 102, Count)          \
    X(RxVersion2Reports, 103, Count)          \
    X(Tx, 200, Count)                         \
    X(TxVersion1Reports, 201, Count)          \
    X(TxVersion2Reports, 202, Count)          \
    X(TxVersion2Leaves, 203, Count)           \
    X(TxVersion3Reports, 204, Count)
BURSTMILL_COUNTER_ID_TABLE(CounterId, BURSTMILL_IGMP_SESSION_COUNTER_IDS)
#undef BURSTMILL_IGMP_SESSION_COUNTER_IDS
} // namespace SessionInfo

namespace ProtocolInfo {
// The counters of one protocol object (all its memberships and what reached
// it), kinds as for a membership's.
#define BURSTMILL_IGMP_PROTOCOL_COUNTER_IDS(X) \
    X(Rx, 100, Count)                          \
    X(RxQueries, 101, Count)                   \
    X(RxReports, 102, Count)                   \
    X(RxVersion1Queries, 103, Count)           \
    X(RxVersion1Reports, 104, Count)           \
    X(RxVersion2Queries, 105, Count)           \
    X(RxVersion2Reports, 106, Count)           \
    X(RxVersion2Leaves, 107, Count)            \
    X(RxVersion3Queries, 108, Count)           \
    X(RxVersion3Reports, 109, Count)           \
    X(Tx, 200, Count)                          \
    X(TxReports, 201, Count)                   \
    X(TxVersion1Reports, 202, Count)           \
    X(TxVersion2Reports, 203, Count)           \
    X(TxVersion2Leaves, 204, Count)            \
    X(TxVersion3Reports, 205, Count)
BURSTMILL_COUNTER_ID_TABLE(CounterId, BURSTMILL_IGMP_PROTOCOL_COUNTER_IDS)
#undef BURSTMILL_IGMP_PROTOCOL_COUNTER_IDS
} // namespace ProtocolInfo

struct Membership : MulticastCommands<Membership, IPv4Address, Version, SessionInfo::CounterId, ProtocolInfo::CounterId,
                                      "Join", "Leave", "IPMulticastListen", "CreateJoinSchedule", "CreateLeaveSchedule",
                                      "SessionInfo.CreateMemberInfo"> {
    // The groups a session may join: 224.0.0.0/4.
    static constexpr const char* kGroupRange = "224.0.0.0/4";
    static bool IsGroup(const IPv4Address& address) { return (address.getBytes()[0] & 0xF0) == 0xE0; }
};

} // namespace Korbalux::Communication::IGMP
