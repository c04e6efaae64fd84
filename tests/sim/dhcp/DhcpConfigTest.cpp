/*
 * Feeds configuration text to ApplyConfigText() and reads the DHCP settings it leaves in a
 * SimConfig. Accepted lines build on each other in order; a refused line throws and must leave the
 * settings as they were.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sim/ConfigFile.h"
#include "sim/SimConfig.h"
#include "sim/dhcp/DhcpSettings.h"

namespace sim {
namespace {

TEST(DhcpConfigTest, TheDhcpLinesReachTheConfiguration)
{
    SimConfig config;
    // The second dhcpv4 line adds to the first without resetting the pool, and quotes let a value
    // hold a space. "off" comes last and clears only the enabled flag, so the dhcpv6 values set
    // before it remain.
    ApplyConfigText(R"(dhcpv4 pool-start=10.9.0.10 pool-size=3 netmask=255.255.0.0 router=10.9.0.1 server=10.9.0.2
dhcpv4 dns=10.9.0.53 domain="lab test" next-server=10.9.0.3 lease=60
dhcpv6 pool-start=2001:db8:9::1 pool-size=2 preferred=30 valid=60
dhcpv6 off
)",
                    config);
    const DHCPv4ServerSettings& v4 = config.settings<DHCPSettings>().v4;
    EXPECT_TRUE(v4.enabled);
    EXPECT_EQ(v4.poolStart, "10.9.0.10");
    EXPECT_EQ(v4.poolSize, 3);
    EXPECT_EQ(v4.netmask, "255.255.0.0");
    EXPECT_EQ(v4.router, "10.9.0.1");
    EXPECT_EQ(v4.serverAddress, "10.9.0.2");
    EXPECT_EQ(v4.dnsServer, "10.9.0.53");
    EXPECT_EQ(v4.domainName, "lab test");
    EXPECT_EQ(v4.nextServer, "10.9.0.3");
    // Lifetimes are written in seconds and stored in nanoseconds: 60 becomes 60,000,000,000.
    EXPECT_EQ(v4.leaseNs, 60'000'000'000LL);
    const DHCPv6ServerSettings& v6 = config.settings<DHCPSettings>().v6;
    EXPECT_FALSE(v6.enabled);
    EXPECT_EQ(v6.poolStart, "2001:db8:9::1");
    EXPECT_EQ(v6.poolSize, 2);
    EXPECT_EQ(v6.preferredLifetimeNs, 30'000'000'000LL);
    EXPECT_EQ(v6.validLifetimeNs, 60'000'000'000LL);
}

TEST(DhcpConfigTest, ABadDhcpLineIsRefusedAndChangesNothing)
{
    const char* lines[] = {
        "dhcpv4 pool-start=10.0.0",
        "dhcpv4 pool-size=0",
        "dhcpv4 pool-size=65537",
        "dhcpv4 pool-start=255.255.255.250 pool-size=7",
        "dhcpv4 lease=0",
        "dhcpv4 preferred=10",
        "dhcpv4 router",
        "dhcpv6 pool-start=2001:db8::ffff:fffe pool-size=3",
        "dhcpv6 preferred=100 valid=50",
        "dhcpv6 netmask=255.0.0.0",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        SimConfig config;
        EXPECT_THROW(ApplyConfigText(line, config), std::invalid_argument);
        // Compared with the defaults to catch a half-applied line: a pool start that is well
        // formed must not stay when the size after it is refused.
        EXPECT_EQ(config.settings<DHCPSettings>().v4.poolStart, DHCPv4ServerSettings().poolStart);
        EXPECT_EQ(config.settings<DHCPSettings>().v4.poolSize, DHCPv4ServerSettings().poolSize);
        EXPECT_EQ(config.settings<DHCPSettings>().v6.validLifetimeNs, DHCPv6ServerSettings().validLifetimeNs);
    }
}

} // namespace
} // namespace sim
