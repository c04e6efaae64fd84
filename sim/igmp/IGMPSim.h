#pragma once

// The IGMP family of the simulated multicast memberships
// (sim/multicast/MulticastEngine.h): its wire commands, the IPv4 protocol it
// hangs under, its versions (IGMPv3 with source filters) and how its messages
// count.
//
// IGMPv1 has no leave message; IGMPv1 and IGMPv2 reports go to the group (its
// members on the link hear them), IGMPv3 reports and IGMPv2 leaves to the
// routers only.
//
// Threads: the server's loop thread only.

#include <string_view>

#include "common/IPv4Address.h"
#include "communication/Exceptions.h"
#include "communication/commands/IGMP.h"
#include "sim/igmp/IGMPFrames.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

struct IGMPSim {
    using Wire = Korbalux::Communication::IGMP::Membership;
    using Layer3 = IPv4ProtocolObject;
    using BadAddress = Korbalux::Communication::BadIPv4Address;
    using SessionId = Korbalux::Communication::IGMP::SessionInfo::CounterId;
    using ProtocolId = Korbalux::Communication::IGMP::ProtocolInfo::CounterId;
    using Version = Wire::Version;

    static constexpr std::string_view kProtocolKind = "igmp";
    static constexpr std::string_view kSessionKind = "igmp-session";
    static constexpr std::string_view kInfoKind = "igmp-info";
    static constexpr std::string_view kHistoryKind = "igmp-history";
    // The IP version of the multicast streams it hears.
    static constexpr bool kIPv6 = false;

    static constexpr SessionId kSessionCounters[] = {
        SessionId::Rx,
        SessionId::RxQueries,
        SessionId::RxVersion1Reports,
        SessionId::RxVersion2Reports,
        SessionId::Tx,
        SessionId::TxVersion1Reports,
        SessionId::TxVersion2Reports,
        SessionId::TxVersion2Leaves,
        SessionId::TxVersion3Reports,
    };
    static constexpr ProtocolId kProtocolCounters[] = {
        ProtocolId::Rx,
        ProtocolId::RxQueries,
        ProtocolId::RxReports,
        ProtocolId::RxVersion1Queries,
        ProtocolId::RxVersion1Reports,
        ProtocolId::RxVersion2Queries,
        ProtocolId::RxVersion2Reports,
        ProtocolId::RxVersion2Leaves,
        ProtocolId::RxVersion3Queries,
        ProtocolId::RxVersion3Reports,
        ProtocolId::Tx,
        ProtocolId::TxReports,
        ProtocolId::TxVersion1Reports,
        ProtocolId::TxVersion2Reports,
        ProtocolId::TxVersion2Leaves,
        ProtocolId::TxVersion3Reports,
    };

    static bool IsVersion(Version version)
    {
        return version == Version::IGMPv1 || version == Version::IGMPv2 || version == Version::IGMPv3;
    }
    static bool HasSourceFilters(Version version) { return version == Version::IGMPv3; }
    static Korbalux::IPv4Address AddressOf(const ObjectTable& objects, const Korbalux::RPC::RemoteId& layer3)
    {
        return objects.get<IPv4ProtocolObject>(layer3).ip;
    }
    static bool ReportReachesMembers(int version) { return version == 1 || version == 2; }
    // Its messages as frames, and whom the queries reaching `port` seem to
    // come from: the port's gateway (0.0.0.0 without one).
    using Frames = IGMPFrames;
    static Korbalux::IPv4Address QuerierOf(const ObjectTable& objects, const PortObject& port)
    {
        for (const Korbalux::RPC::RemoteId& child : port.children()) {
            if (const auto* protocol = objects.find<IPv4ProtocolObject>(child)) {
                return protocol->gateway;
            }
        }
        return {};
    }

    static void CountReportSent(CounterTable<SessionId>& session, CounterTable<ProtocolId>& protocol, int version)
    {
        ++session[SessionId::Tx];
        ++protocol[ProtocolId::Tx];
        ++protocol[ProtocolId::TxReports];
        switch (version) {
        case 1:
            ++session[SessionId::TxVersion1Reports];
            ++protocol[ProtocolId::TxVersion1Reports];
            break;
        case 2:
            ++session[SessionId::TxVersion2Reports];
            ++protocol[ProtocolId::TxVersion2Reports];
            break;
        default:
            ++session[SessionId::TxVersion3Reports];
            ++protocol[ProtocolId::TxVersion3Reports];
            break;
        }
    }
    static void CountLeaveSent(CounterTable<SessionId>& session, CounterTable<ProtocolId>& protocol, int version)
    {
        if (version == 2) {
            ++session[SessionId::Tx];
            ++session[SessionId::TxVersion2Leaves];
            ++protocol[ProtocolId::Tx];
            ++protocol[ProtocolId::TxVersion2Leaves];
        }
    }
    // A report of another host; either table may be absent.
    static void CountReportHeard(CounterTable<SessionId>* session, CounterTable<ProtocolId>* protocol, int version)
    {
        if (session != nullptr) {
            ++(*session)[SessionId::Rx];
            ++(*session)[version == 1 ? SessionId::RxVersion1Reports : SessionId::RxVersion2Reports];
        }
        if (protocol != nullptr) {
            ++(*protocol)[ProtocolId::Rx];
            ++(*protocol)[ProtocolId::RxReports];
            ++(*protocol)[version == 1 ? ProtocolId::RxVersion1Reports : ProtocolId::RxVersion2Reports];
        }
    }
    static void CountQueryReceived(CounterTable<SessionId>* session, CounterTable<ProtocolId>* protocol, int version)
    {
        if (session != nullptr) {
            ++(*session)[SessionId::Rx];
            ++(*session)[SessionId::RxQueries];
        }
        if (protocol != nullptr) {
            ++(*protocol)[ProtocolId::Rx];
            ++(*protocol)[ProtocolId::RxQueries];
            ++(*protocol)[version == 1   ? ProtocolId::RxVersion1Queries
                          : version == 2 ? ProtocolId::RxVersion2Queries
                                         : ProtocolId::RxVersion3Queries];
        }
    }
};

} // namespace sim
