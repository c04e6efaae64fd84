#pragma once

// The two DHCP client families as the typed DHCP tests see them: each names
// its API classes, its wire traits bundle, the simulator's client object, how
// a host shows its bound address, and the messages of its exchange, so that
// one test states each behaviour both clients share.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/dhcp/DHCPv4Protocol.h"
#include "api/dhcp/DHCPv4SessionInfo.h"
#include "api/dhcp/DHCPv6Protocol.h"
#include "api/dhcp/DHCPv6SessionInfo.h"
#include "api/port/IPv4Configuration.h"
#include "api/port/IPv6Configuration.h"
#include "sim/SimConfig.h"
#include "sim/dhcp/DhcpClients.h"
#include "sim/dhcp/DhcpSettings.h"
#include "tests/support/SimConfigs.h"

namespace API::Testing {

inline constexpr long long kDhcpSecondNs = 1'000'000'000LL;

// What the typed tests take from each family alike.
// Server: the family's server settings (a member of sim::DHCPSettings);
// SessionInfoGet: the protocol's getter of its session information.
template <typename Layer3T, typename ProtocolT, typename SessionInfoT, typename SimClientT, auto Server,
          auto SessionInfoGet>
struct DhcpTestFamily {
    using Layer3 = Layer3T;
    using Protocol = ProtocolT;
    using SessionInfo = SessionInfoT;
    using SimClient = SimClientT;
    using Wire = typename SimClient::Family;
    static constexpr auto kServer = Server;
    static constexpr auto kSessionInfoGet = SessionInfoGet;
    // The last time stamps of the exchange's messages in their order: the
    // first message, its answer, the request and its answer.
    using MessageGetter = long long (SessionInfo::*)() const;
};

struct DHCPv4 : DhcpTestFamily<IPv4Configuration, DHCPv4Protocol, DHCPv4SessionInfo, sim::DHCPv4ClientObject,
                               &sim::DHCPSettings::v4, &DHCPv4Protocol::DHCPv4SessionInfoGet> {
    // The pool's first two addresses, and what an unbound host reports.
    static constexpr const char *kFirst = "192.0.2.100", *kSecond = "192.0.2.101", *kUnbound = "0.0.0.0";
    // The bound client renews after this many seconds (half the lease).
    static constexpr long long kRenewSeconds = 1800;
    static constexpr MessageGetter kMessages[] = {
        &SessionInfo::DiscoverTimestampLastGet, &SessionInfo::OfferTimestampLastGet,
        &SessionInfo::RequestTimestampLastGet, &SessionInfo::AckTimestampLastGet};
    static constexpr const char* kLastAnswer = "Ack.Timestamp.Last";

    static std::string Address(const Layer3& host) { return host.IpGet(); }
};

struct DHCPv6 : DhcpTestFamily<IPv6Configuration, DHCPv6Protocol, DHCPv6SessionInfo, sim::DHCPv6ClientObject,
                               &sim::DHCPSettings::v6, &DHCPv6Protocol::DHCPv6SessionInfoGet> {
    // As the server writes them; a host without a DHCP address reports none.
    static constexpr const char *kFirst = "2001:0db8:0002:0000:0000:0000:0000:0100",
                                *kSecond = "2001:0db8:0002:0000:0000:0000:0000:0101", *kUnbound = "";
    // Half the preferred lifetime.
    static constexpr long long kRenewSeconds = 900;
    static constexpr MessageGetter kMessages[] = {
        &SessionInfo::SolicitTimestampLastGet, &SessionInfo::AdvertiseTimestampLastGet,
        &SessionInfo::RequestTimestampLastGet, &SessionInfo::ReplyTimestampLastGet};
    static constexpr const char* kLastAnswer = "Reply.Timestamp.Last";

    // The one DHCP address, which must carry prefix length 128, without it.
    static std::string Address(const Layer3& host)
    {
        const std::vector<std::string> addresses = host.IpDhcpGet();
        if (addresses.empty()) {
            return kUnbound;
        }
        EXPECT_EQ(addresses.size(), 1u);
        const std::string& address = addresses.front();
        EXPECT_EQ(address.substr(address.find('/')), "/128");
        return address.substr(0, address.find('/'));
    }
};

using DhcpFamilies = ::testing::Types<DHCPv4, DHCPv6>;

// Names the typed tests' instances after the families.
struct DhcpFamilyNames {
    template <typename Family>
    static std::string GetName(int)
    {
        return Family::Wire::kName;
    }
};

// A server with the manual clock whose family's segment pools hold `poolSize`
// addresses, the default lease.
template <typename Family>
sim::SimConfig DhcpPool(long long poolSize)
{
    sim::SimConfig config = ManualClockConfig();
    (config.settings<sim::DHCPSettings>().*Family::kServer).poolSize = poolSize;
    return config;
}

} // namespace API::Testing
