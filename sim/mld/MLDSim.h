#pragma once

// The MLD family of the simulated multicast memberships
// (sim/multicast/MulticastEngine.h): its wire commands, the IPv6 protocol it
// hangs under, its versions (MLDv2 with source filters) and how its messages
// count.
//
// MLDv1 reports go to the listened address (its listeners on the link hear
// them); MLDv1 dones and MLDv2 reports go to the routers only. A port's
// messages leave from its first address (manual, stateless, DHCP), else from
// its link-local address.
//
// Threads: the server's loop thread only.

#include <string_view>

#include "common/IPv6Address.h"
#include "common/MACAddress.h"
#include "communication/Exceptions.h"
#include "communication/commands/MLD.h"
#include "sim/mld/MLDFrames.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

struct MLDSim {
    using Wire = Korbalux::Communication::MLD::Membership;
    using Layer3 = IPv6ProtocolObject;
    using BadAddress = Korbalux::Communication::BadIPv6Address;
    using SessionId = Korbalux::Communication::MLD::SessionInfo::CounterId;
    using ProtocolId = Korbalux::Communication::MLD::ProtocolInfo::CounterId;
    using Version = Wire::Version;

    static constexpr std::string_view kProtocolKind = "mld";
    static constexpr std::string_view kSessionKind = "mld-session";
    static constexpr std::string_view kInfoKind = "mld-info";
    static constexpr std::string_view kHistoryKind = "mld-history";
    // The IP version of the multicast streams it hears.
    static constexpr bool kIPv6 = true;

    static constexpr SessionId kSessionCounters[] = {
        SessionId::Rx,
        SessionId::RxListenerQueries,
        SessionId::RxVersion1ListenerReports,
        SessionId::Tx,
        SessionId::TxVersion1ListenerReports,
        SessionId::TxVersion1ListenerDones,
        SessionId::TxVersion2ListenerReports,
    };
    static constexpr ProtocolId kProtocolCounters[] = {
        ProtocolId::Rx,
        ProtocolId::RxListenerQueries,
        ProtocolId::RxListenerReports,
        ProtocolId::RxVersion1ListenerQueries,
        ProtocolId::RxVersion1ListenerReports,
        ProtocolId::RxVersion1ListenerDones,
        ProtocolId::RxVersion2ListenerQueries,
        ProtocolId::RxVersion2ListenerReports,
        ProtocolId::Tx,
        ProtocolId::TxListenerReports,
        ProtocolId::TxVersion1ListenerReports,
        ProtocolId::TxVersion1ListenerDones,
        ProtocolId::TxVersion2ListenerReports,
    };

    static bool IsVersion(Version version) { return version == Version::MLDv1 || version == Version::MLDv2; }
    static bool HasSourceFilters(Version version) { return version == Version::MLDv2; }
    static Korbalux::IPv6Address AddressOf(const ObjectTable& objects, const Korbalux::RPC::RemoteId& layer3)
    {
        const auto& protocol = objects.get<IPv6ProtocolObject>(layer3);
        for (const auto* list : {&protocol.manual, &protocol.stateless, &protocol.dhcp}) {
            if (!list->empty()) {
                return list->front().address;
            }
        }
        return LinkLocalAddressFor(Korbalux::MACAddress::FromString(objects.get<PortObject>(protocol.port).mac));
    }
    static bool ReportReachesMembers(int version) { return version == 1; }
    // Its messages as frames, and whom its queries come from: the router's
    // link-local address.
    using Frames = MLDFrames;
    static Korbalux::IPv6Address QuerierOf(const ObjectTable&, const PortObject&)
    {
        return LinkLocalAddressFor(Korbalux::MACAddress::FromString(std::string(kIPv6RouterMac)));
    }

    static void CountReportSent(CounterTable<SessionId>& session, CounterTable<ProtocolId>& protocol, int version)
    {
        ++session[SessionId::Tx];
        ++protocol[ProtocolId::Tx];
        ++protocol[ProtocolId::TxListenerReports];
        if (version == 1) {
            ++session[SessionId::TxVersion1ListenerReports];
            ++protocol[ProtocolId::TxVersion1ListenerReports];
        } else {
            ++session[SessionId::TxVersion2ListenerReports];
            ++protocol[ProtocolId::TxVersion2ListenerReports];
        }
    }
    static void CountLeaveSent(CounterTable<SessionId>& session, CounterTable<ProtocolId>& protocol, int version)
    {
        if (version == 1) {
            ++session[SessionId::Tx];
            ++session[SessionId::TxVersion1ListenerDones];
            ++protocol[ProtocolId::Tx];
            ++protocol[ProtocolId::TxVersion1ListenerDones];
        }
    }
    // An MLDv1 report of another host; either table may be absent.
    static void CountReportHeard(CounterTable<SessionId>* session, CounterTable<ProtocolId>* protocol, int)
    {
        if (session != nullptr) {
            ++(*session)[SessionId::Rx];
            ++(*session)[SessionId::RxVersion1ListenerReports];
        }
        if (protocol != nullptr) {
            ++(*protocol)[ProtocolId::Rx];
            ++(*protocol)[ProtocolId::RxListenerReports];
            ++(*protocol)[ProtocolId::RxVersion1ListenerReports];
        }
    }
    static void CountQueryReceived(CounterTable<SessionId>* session, CounterTable<ProtocolId>* protocol, int version)
    {
        if (session != nullptr) {
            ++(*session)[SessionId::Rx];
            ++(*session)[SessionId::RxListenerQueries];
        }
        if (protocol != nullptr) {
            ++(*protocol)[ProtocolId::Rx];
            ++(*protocol)[ProtocolId::RxListenerQueries];
            ++(*protocol)[version == 1 ? ProtocolId::RxVersion1ListenerQueries : ProtocolId::RxVersion2ListenerQueries];
        }
    }
};

} // namespace sim
