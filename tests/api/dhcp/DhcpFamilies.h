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
#include "tests/support/SimConfigs.h"

namespace API::Testing {

inline constexpr long long kDhcpSecondNs = 1'000'000'000LL;

struct DHCPv4 {
    using Layer3 = IPv4Configuration;
    using Protocol = DHCPv4Protocol;
    using SessionInfo = DHCPv4SessionInfo;
    using Wire = Korbalux::Communication::DHCPv4::Family;
    using SimClient = sim::DHCPv4ClientObject;

    // The pool's first two addresses, and what an unbound host reports.
    static constexpr const char* kFirst = "192.0.2.100";
    static constexpr const char* kSecond = "192.0.2.101";
    static constexpr const char* kUnbound = "0.0.0.0";
    // The bound client renews after this many seconds (half the lease).
    static constexpr long long kRenewSeconds = 1800;

    static sim::DHCPv4ServerSettings& Server(sim::SimConfig& config) { return config.dhcp.v4; }
    static std::string Address(const Layer3& host) { return host.IpGet(); }
    static SessionInfo* Session(Protocol& dhcp) { return dhcp.DHCPv4SessionInfoGet(); }

    // The last time stamps of the exchange's messages in their order: the
    // first message, its answer, the request and its answer.
    static constexpr long long (SessionInfo::*kMessages[])() const = {
        &SessionInfo::DiscoverTimestampLastGet, &SessionInfo::OfferTimestampLastGet,
        &SessionInfo::RequestTimestampLastGet, &SessionInfo::AckTimestampLastGet};
    static constexpr const char* kLastAnswer = "Ack.Timestamp.Last";
};

struct DHCPv6 {
    using Layer3 = IPv6Configuration;
    using Protocol = DHCPv6Protocol;
    using SessionInfo = DHCPv6SessionInfo;
    using Wire = Korbalux::Communication::DHCPv6::Family;
    using SimClient = sim::DHCPv6ClientObject;

    // As the server writes them.
    static constexpr const char* kFirst = "2001:0db8:0002:0000:0000:0000:0000:0100";
    static constexpr const char* kSecond = "2001:0db8:0002:0000:0000:0000:0000:0101";
    static constexpr const char* kUnbound = "";
    // Half the preferred lifetime.
    static constexpr long long kRenewSeconds = 900;

    static sim::DHCPv6ServerSettings& Server(sim::SimConfig& config) { return config.dhcp.v6; }
    // The one DHCP address without its prefix length; "" without one.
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
    static SessionInfo* Session(Protocol& dhcp) { return dhcp.DHCPv6SessionInfoGet(); }

    static constexpr long long (SessionInfo::*kMessages[])() const = {
        &SessionInfo::SolicitTimestampLastGet, &SessionInfo::AdvertiseTimestampLastGet,
        &SessionInfo::RequestTimestampLastGet, &SessionInfo::ReplyTimestampLastGet};
    static constexpr const char* kLastAnswer = "Reply.Timestamp.Last";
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
    Family::Server(config).poolSize = poolSize;
    return config;
}

} // namespace API::Testing
