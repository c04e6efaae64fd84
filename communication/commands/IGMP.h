#pragma once

// The IGMP multicast memberships a server runs for the IPv4 protocol of a port:
// Korbalux::Communication::IGMP, with the commands every multicast-membership
// family has (Multicast.h). IGMPv1 and IGMPv2 sessions join and leave; IGMPv3
// sessions listen with a source filter.

#include <cstdint>

#include "common/IPv4Address.h"
#include "communication/commands/Multicast.h"

namespace Korbalux::Communication::IGMP {

// The IGMP version of a session, as sent: 1, 2 or 3. One byte, sent as an INT32.
enum class Version : std::uint8_t { IGMPv1 = 1, IGMPv2 = 2, IGMPv3 = 3 };

using FilterMode = Multicast::FilterMode;

namespace SessionInfo {
// The counters of one membership: received from 100, transmitted from 200.
enum class CounterId : std::int32_t {
    Rx = 100,
    RxQueries = 101,
    RxVersion1Reports = 102,
    RxVersion2Reports = 103,
    Tx = 200,
    TxVersion1Reports = 201,
    TxVersion2Reports = 202,
    TxVersion2Leaves = 203,
    TxVersion3Reports = 204,
};
// Every one counts messages.
constexpr CounterKind KindOf(CounterId) { return CounterKind::Count; }
} // namespace SessionInfo

namespace ProtocolInfo {
// The counters of one protocol object (all its memberships and what reached it).
enum class CounterId : std::int32_t {
    Rx = 100,
    RxQueries = 101,
    RxReports = 102,
    RxVersion1Queries = 103,
    RxVersion1Reports = 104,
    RxVersion2Queries = 105,
    RxVersion2Reports = 106,
    RxVersion2Leaves = 107,
    RxVersion3Queries = 108,
    RxVersion3Reports = 109,
    Tx = 200,
    TxReports = 201,
    TxVersion1Reports = 202,
    TxVersion2Reports = 203,
    TxVersion2Leaves = 204,
    TxVersion3Reports = 205,
};
// Every one counts messages.
constexpr CounterKind KindOf(CounterId) { return CounterKind::Count; }
} // namespace ProtocolInfo

struct Membership : MulticastCommands<Membership, IPv4Address, Version, SessionInfo::CounterId, ProtocolInfo::CounterId,
                                      "Join", "Leave", "IPMulticastListen", "CreateJoinSchedule", "CreateLeaveSchedule",
                                      "SessionInfo.CreateMemberInfo"> {
    // The groups a session may join: 224.0.0.0/4.
    static constexpr const char* kGroupRange = "224.0.0.0/4";
    static bool IsGroup(const IPv4Address& address) { return (address.getBytes()[0] & 0xF0) == 0xE0; }
};

} // namespace Korbalux::Communication::IGMP
